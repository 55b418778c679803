// One NSKZ PKCS#7 envelope as a PKI object: signed with a certificate whose
// private key lies in the certificate's CSP, verified against signer
// certificates found by subject key identifier, with the list of signer
// (issuer) certificates, the tag side data (a result code or reject
// parameters), the import of an ordinary PKCS#7 signed message and the HTML
// table of its signers. The base of signed requests, revocation requests
// and typed messages.
#pragma once

#include <openssl/pkcs7.h>

#include <cstdint>

#include "core/common/ca_result_codes.h"
#include "core/nskz/nskz_asn1.h"
#include "core/nskz/nskz_pk7_lib.h"
#include "core/objects/pki_base.h"
#include "core/x509/x509_list.h"

class TCXCertsChain;
class TVyX509;
class TVyXPkcs7;

// Reject parameters kept in the tag: code (u32 LE), value (u16 LE), then the
// text without its terminating zero.
#pragma pack(push, 1)
struct TCRejectReqPars {
  static constexpr int kTextRoom = 256;
  static constexpr int kMaxSize = 6 + kTextRoom;

  uint32_t code = carc::kRequestRejected;
  uint16_t value = 0;
  char text[kTextRoom + 1] = {};

  TCRejectReqPars() = default;
  // A longer text is cut to kTextRoom bytes.
  TCRejectReqPars(const char* text, unsigned short value);
  int getSize() const;
  bool haseText() const { return getSize() > 6; }
  // Terminates the text after `length` bytes read into the record.
  void tailTextZero(int length);
};
#pragma pack(pop)
static_assert(sizeof(TCRejectReqPars) == 263, "reject parameters keep their byte layout");

// Confirmation flags of getConfirmInfo.
enum : unsigned {
  kConfirmOwnCert = 1,
  kConfirmRA = 2,
  kConfirmRequestSigner = 4,
  kConfirmRevocationSigner = 8,
};

class TVyXNPkcs7 : public TVyX509Base {
 public:
  // Looks a signer's certificate up by key identifier and fills `cert`; a result code.
  using CertLookup = unsigned (*)(TVyX509* cert, void* user, const TCASN1OctetString& keyID);

  TVyXNPkcs7();
  // Holds a duplicate of p7.
  explicit TVyXNPkcs7(const NSKZ_PKCS7* p7);
  TVyXNPkcs7(const TVyXNPkcs7& other);
  explicit TVyXNPkcs7(const char* fileName);
  ~TVyXNPkcs7() override;

  int _do_i2d(unsigned char* out) override;
  const unsigned char* _do_d2i(const unsigned char* p, int size) override;
  int derSize() const override;
  bool pem_write(BIO* bio) const override;
  bool pem_read(BIO* bio) override;
  void init(int classType) override;
  bool empty() const override;
  void free() override;
  void clean() override;

  NSKZ_PKCS7* get(bool dup) const;
  // Holds a duplicate of p7 (null: none); descendants parse their content here.
  virtual void set(const NSKZ_PKCS7* p7);

  // Signers and their certificates.
  int numOfSign() const { return getNSKZSignCount(p7_); }
  TCASN1OctetString getSignerKeyID(int i) const;
  TCString getSignerKeyIDStr(int i) const { return getSignerKeyID(i).toHex(false); }
  int numCert() const;
  bool haseChain() const { return numCert() > 0; }
  STACK_OF(X509) * getCertStack() const;
  // A new certificate object over a duplicate; the caller owns it.
  TVyX509* getCert(int i) const;
  void addCert(TVyX509* cert, bool dup);
  int loadCertChain(TCXCertsChain& chain) const;
  int assignCertChain(const TCXCertsChain& chain);
  TVyX509List& issuers() const;
  unsigned initCertList(CertLookup lookup, void* user);
  TVyX509Base* getIssuerCrt() const override;
  TVyX509Base* getIssuerCrtNum(int i) const override;
  int getIssuersCount() const override;
  TVyX509* lastIssuer() const;
  TCASN1OctetString getIssuerKeyID() const override;
  X509_NAME* getIssuerName() const override;
  TVyX509* findIssuerBySignNumber(int i) const;
  NSKZ_PKCS7_SIGNER_INFO* findSignByCertificate(TVyX509* cert) const;
  unsigned initIssuerIDList(TCStringList& list, bool withStart);
  int detachServiceCertificates();
  int attachStartCerts();
  void freeChain() {}

  // The CA under which signer certificates must chain to count for
  // confirmation; without one no signer counts.
  void setConfirmingCA(TVyX509* ca) { confirmingCA_ = ca; }
  TVyX509* confirmingCA() const { return confirmingCA_; }
  // True when the certificate's signature in the envelope verifies and the
  // certificate is the confirming CA or was issued by it.
  bool isConfirmingSigner(TVyX509* cert);
  unsigned getConfirmInfo();
  TVyX509* isRAConfirmed(bool strict);

  // Signing and verification.
  virtual bool x509verifyRightsInt(TVyX509Base* cert) { return true; }
  virtual bool x509verifyRights(TVyX509Base* cert);
  unsigned x509Sign(TVyX509Base* cert) override;
  unsigned x509SignInt(TVyX509Base* cert, bool checkRights);
  unsigned x509verify(TVyX509Base* cert) override;
  unsigned verifyAll(int& index);
  unsigned verifyLast() { return vyrc::kCertificateNotFound; }
  virtual bool isSelfRequest(TVyX509Base*) { return false; }
  virtual bool isSameRequest(TVyX509Base*) { return false; }
  virtual unsigned importP7(TVyXPkcs7& p7, bool addCert);

  // Tag side data: never covered by the signature, so advisory only.
  bool setTagData(const void* data, int length);
  bool getTagData(void* buffer, int* length) const;
  bool setCode(long code);
  bool getCode(long& code) const;
  bool setRejectInfo(const char* text, unsigned short value);
  bool getRejectPars(TCRejectReqPars& pars) const;
  bool isRejected(TCString* description) const;
  TCString getRejectDescription() const;

  TCString& getSignersView(TCString& html, bool);
  TCString getDescription() const;

 protected:
  NSKZ_PKCS7_SIGNED* signedRecord() const { return NSKZ_PKCS7_get_signed(p7_); }

  NSKZ_PKCS7* p7_ = nullptr;

 private:
  mutable TVyX509List issuers_;
  TVyX509* confirmingCA_ = nullptr;
};

// An NSKZ envelope that carries the signature of an ordinary PKCS#7 signer
// over the same content, addressed to the signer certificate's key identifier.
NSKZ_PKCS7* createNSKZRequest(ASN1_OCTET_STRING* data, X509* cert, PKCS7_SIGNER_INFO* si);
