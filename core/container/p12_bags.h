// PKCS#12 bag helpers shared by the key container's storage form and the
// crypto-template file: bags built from bytes and from records, bag
// attributes, and the walk over a PFX's contents.
#pragma once

#include <openssl/pkcs12.h>
#include <openssl/x509.h>

class TCPrivateEVPKey;
class TCPrivateKey;
class TCSBaseBuff;

// A bag of kind bagNid whose inner bag has type typeNid. A secret bag takes
// the data as its value (the DER of a SEQUENCE); certificate and CRL bags an
// OCTET STRING of it.
PKCS12_SAFEBAG* PKCS12_buff_pack_safebag(const void* data, int length, int typeNid, int bagNid);
// The object encoded with the item, placed as a SEQUENCE value.
PKCS12_SAFEBAG* PKCS12_sequence_pack_safebag(const ASN1_ITEM* item, void* object, int typeNid, int bagNid);
// Storage-key bag: the stored GOST 28147 key with its type as attribute.
PKCS12_SAFEBAG* PKCS12_createGostKeyBag(TCPrivateKey* key);
// A plain key bag of the key's PKCS#8 form, without attributes.
PKCS12_SAFEBAG* PKCS12_createKeyBag(TCPrivateEVPKey* key);
// The bag of a record by type (keyBag, x509Certificate, x509Crl, request
// container, stored GOST key) labelled with the record's identifier.
PKCS12_SAFEBAG* baseBuff2bag(TCSBaseBuff* record, int typeNid);

// The first value of attribute nid, at most length bytes; 0 when none.
int attrsGetBuffer(const STACK_OF(X509_ATTRIBUTE)* attributes, int nid, void* buffer, int length);
bool attrsSetBuffer(STACK_OF(X509_ATTRIBUTE)** attributes, int nid, const void* data, int length);

// Called for every bag: the bag, its kind, the type of its content and the
// content (PKCS8_PRIV_KEY_INFO* for keys, ASN1_STRING* otherwise). An answer
// at or above vyrc::kErrorBase stops the walk.
using TP12BagFn = unsigned (*)(PKCS12_SAFEBAG* bag, int bagNid, int typeNid, void* value, void* user);

// Counts met on a walk.
struct TP12WalkInfo {
  int encryptedParts = 0;  // encrypted safes and shrouded key bags
};

// The most key-derivation iterations a PFX may ask for, in its MAC or in
// the PBE of a safe or key. Files in use ask for 1 to some hundred thousand
// (OpenSSL writes 2048); every iteration costs time before the password is
// known to be right, so a larger count is refused unread.
inline constexpr long kMaxP12Iterations = 10000000;
// False when the PBE's iteration count (PKCS#12 PBE, or PBES2 with PBKDF2)
// is above kMaxP12Iterations or does not fit; other schemes pass.
bool p12IterationsAllowed(const X509_ALGOR* alg);
// False when the PFX's MAC asks for more than kMaxP12Iterations.
bool p12MacIterationsAllowed(const PKCS12* pfx);

// Walks the safes and bags in order: vyrc::kAsn1DecodeFailed a safe that
// does not unpack, vyrc::kDecryptFailed a safe or key that does not decrypt,
// vyrc::kUnsupportedAlgorithm one whose PBE asks for too many iterations.
unsigned enum_p12_content(PKCS12* pfx, const char* password, TP12BagFn fn, void* user);
unsigned walkP12Content(PKCS12* pfx, const char* password, int passwordLength, TP12BagFn fn, void* user,
                        TP12WalkInfo* info);
