// The core library's private key: a crypto-library key that is at the same
// time a key-container record, with its identifier, activation date, the
// object it is attached to and the signature algorithm it signs with.
#pragma once

#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstdint>

#include "core/records/dyn_buff.h"
#include "core/records/identifier.h"

class TVyX509Base;
class TVyX509GenParams;

// Which digest DSTU 4145 keys sign with (process-wide).
enum TCDSTU4145DigestMapMode : int {
  kMDMapOwnNid = 0,    // the digest of the key's own signature NID
  kMDMapKObjects = 1,  // DSTU 7564 sized by the key for K-variant objects only
  kMDMapAll = 2,       // DSTU 7564 sized by the key everywhere, also for key identifiers
};
TCDSTU4145DigestMapMode getMDMapMode();
void setMDMapMode(TCDSTU4145DigestMapMode mode);

// The K-variant DSTU 4145 NID whose DSTU 7564 digest suits the key's size.
int kDstuNidForKey(const EVP_PKEY* key);
// The DSTU 7564 digest sized by the key; null while the engine has none.
const EVP_MD* dstu7564MdForKey(const EVP_PKEY* key);

// New EC key from the parameter of an algorithm identifier (explicit
// parameters or a named curve); null with EC_R_DECODE_ERROR queued.
EC_KEY* eckey_fromAlgor(const X509_ALGOR* alg);

class TCPrivateEVPKey : public TCDynBuff {
 public:
  explicit TCPrivateEVPKey(int type = 0);
  // With addRef the caller keeps its own reference; otherwise it passes here.
  TCPrivateEVPKey(EVP_PKEY* key, bool addRef);
  TCPrivateEVPKey(const TCPrivateEVPKey& other);
  TCPrivateEVPKey& operator=(const TCPrivateEVPKey& other) {
    copy(other);
    return *this;
  }
  ~TCPrivateEVPKey() override;

  bool create(int type);
  // Without paramsOnly the caller's reference passes here.
  bool set(EVP_PKEY* key, bool paramsOnly);
  // The key itself, or with paramsOnly a new key (the caller's) holding only
  // the parameters.
  EVP_PKEY* get(bool paramsOnly = false) const;
  void free() override;
  void freeKeys();
  void clear() override;
  // Copies parameters only: the private part never leaves this record by copy.
  bool copy(const TCSBaseBuff& other) override;
  TCIdentifier* getID() override { return &id_; }

  int getType() const;
  int getSaveType() const;
  PKCS8_PRIV_KEY_INFO* getPKCS8() const;
  bool fromPKCS8(const PKCS8_PRIV_KEY_INFO* p8);
  // Cached; owned by the record.
  ASN1_OCTET_STRING* privateKey();
  ASN1_OCTET_STRING* publicKey();
  X509_PUBKEY* getPubKey() const;

  bool generate(TVyX509GenParams* params);
  bool generateDSTU(TVyX509GenParams* params);

  bool initID();
  const TCIdentifier& keyID() const { return id_; }
  TCIdentifier& keyID() { return id_; }

  bool attach(TVyX509Base* object);
  TVyX509Base* attached() const { return attached_; }
  int32_t getActDate() const { return actDate_; }

  void setSignPKeyID(int nid);
  int getSignNID() const { return signNid_; }
  const EVP_MD* sign_md();
  const EVP_MD* defMDForThisObject(TVyX509Base* object);

  bool isDSTU4145Family() const;
  int getEVP_PKEY_size() const;
  bool missingParams() const;
  void fixInvalidLEParams();
  // The control of the key method; -2 with EVP_R_COMMAND_NOT_SUPPORTED queued
  // when the method has none.
  static int doPKEY_CTX_ctrl(EVP_PKEY_CTX* ctx, int type, int p1, void* p2);

 private:
  EVP_PKEY* key_ = nullptr;
  TVyX509Base* attached_ = nullptr;
  TCIdentifier id_;
  int32_t actDate_ = 0;
  ASN1_OCTET_STRING* pubCache_ = nullptr;
  ASN1_OCTET_STRING* privCache_ = nullptr;
  int signNid_ = 0;
};
