// Operations on the NSKZ PKCS#7 envelope (nskz_asn1.h): typing, content and
// tag, certificates, signers found by subject key identifier, signing with
// EVP_DigestSign and verification with EVP_DigestVerify, and the functions
// through which the object classes make, sign and check envelopes.
// Library operations answer 1 for success and 0 (or -1 where stated) for
// failure with the reason queued under the PKCS#7 library code; a "signed
// p7" is an envelope of type signedData.
#pragma once

#include <openssl/x509.h>

#include "core/nskz/nskz_asn1.h"

int NSKZ_PKCS7_set_type(NSKZ_PKCS7* p7, int nid);
// Ownership of content passes on success.
int NSKZ_PKCS7_set_content(NSKZ_PKCS7* p7, NSKZ_PKCS7* content);
int NSKZ_PKCS7_content_new(NSKZ_PKCS7* p7, int nid);

STACK_OF(X509) * NSKZ_PKCS7_get_certs(const NSKZ_PKCS7* p7);
int NSKZ_PKCS7_num_certs(const NSKZ_PKCS7* p7);
// With dup a copy that the caller owns.
X509* NSKZ_PKCS7_get_cert(const NSKZ_PKCS7* p7, int i, bool dup);
// 0 without adding (the caller keeps x509) when a certificate of the same
// issuer and serial number is there; else x509 passes to p7.
int NSKZ_PKCS7_add_certificate(NSKZ_PKCS7* p7, X509* x509);

NSKZ_PKCS7_SIGNER_INFO* NSKZ_PKCS7_find_signer_by_ski(STACK_OF(NSKZ_PKCS7_SIGNER_INFO) * signers,
                                                      const ASN1_OCTET_STRING* keyID);
NSKZ_PKCS7_SIGNER_INFO* NSKZ_PKCS7_find_signer(NSKZ_PKCS7_SIGNED* sign, X509* x509);
// A signer with the same key identifier is replaced.
int NSKZ_PKCS7_add_signer(NSKZ_PKCS7* p7, NSKZ_PKCS7_SIGNER_INFO* si);
int NSKZ_PKCS7_SIGNER_INFO_set(NSKZ_PKCS7_SIGNER_INFO* si, X509* x509, EVP_PKEY* pkey, const EVP_MD* md);
// md null: the key's default digest. The new signer info (owned by p7) or null, p7 unchanged then.
NSKZ_PKCS7_SIGNER_INFO* NSKZ_PKCS7_add_signature(NSKZ_PKCS7* p7, X509* x509, EVP_PKEY* pkey, const EVP_MD* md);

STACK_OF(NSKZ_PKCS7_SIGNER_INFO) * NSKZ_PKCS7_get_signer_info(const NSKZ_PKCS7* p7);
NSKZ_PKCS7_SIGNED* NSKZ_PKCS7_get_signed(const NSKZ_PKCS7* p7);
NSKZ_PKCS7_SIGNER_INFO* NSKZ_PKCS7_signer_at(const NSKZ_PKCS7_SIGNED* sign, int i);
ASN1_OCTET_STRING* NSKZ_PKCS7_get_signer_key_id(const NSKZ_PKCS7* p7, int i);
// True unless the type is one of the six PKCS#7 content types.
bool NSKZ_PKCS7_type_is_other(const NSKZ_PKCS7* p7);

ASN1_STRING* NSKZ_PKCS7_get_octet_string(const NSKZ_PKCS7* p7);
ASN1_STRING* NSKZ_PKCS7_get_data(const NSKZ_PKCS7_SIGNED* sign);
int NSKZ_PKCS7_set_data(NSKZ_PKCS7_SIGNED* sign, const void* bytes, int length);
ASN1_OCTET_STRING* NSKZ_PKCS7_get_tag(const NSKZ_PKCS7_SIGNED* sign);
// -1 without tag (length untouched); else *length := the tag's length, and 0
// when the given length was smaller, else 1 with the bytes copied to buffer (when given).
int NSKZ_PKCS7_get_tag_data(const NSKZ_PKCS7_SIGNED* sign, void* buffer, int* length);
// -1 unless the contents are of type data.
int NSKZ_PKCS7_set_tag_data(NSKZ_PKCS7_SIGNED* sign, const void* bytes, int length);

// 1, or -1 on failure.
int NSKZ_PKCS7_SIGNER_INFO_sign(NSKZ_PKCS7_SIGNED* sign, NSKZ_PKCS7_SIGNER_INFO* si);
int NSKZ_PKCS7_dataFinal(NSKZ_PKCS7_SIGNED* sign);
// 1 valid, 0 invalid, -1 unable to check.
int NSKZ_PKCS7_signatureVerify(NSKZ_PKCS7_SIGNED* sign, NSKZ_PKCS7_SIGNER_INFO* si, X509* x509);

// The functions the object classes call.
NSKZ_PKCS7* createNSKZMessage(const void* bytes, int length);
NSKZ_PKCS7* newNSKZRequest(X509_REQ* req);
NSKZ_PKCS7* newNSKZRevoked(X509_REVOKED* revoked);
X509_REQ* getNSKZRequest(const NSKZ_PKCS7* p7);
extern "C" X509_REVOKED* getNSKZRevoked(const NSKZ_PKCS7* p7);
ASN1_STRING* getNSKZData(const NSKZ_PKCS7* p7);
int getNSKZSignCount(const NSKZ_PKCS7* p7);
int signNSKZRequestEx(NSKZ_PKCS7* p7, X509* x509, EVP_PKEY* pkey, const EVP_MD* md, bool addCert);
// 0, vyrc::kContainerEmpty without envelope, vyrc::kParameterMissing without a
// signer of the certificate's key, vyrc::kSignatureInvalid.
unsigned verifyNSKZRequest(NSKZ_PKCS7* p7, X509* x509);
