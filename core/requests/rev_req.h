// A request to revoke (or block) a certificate: one CRL entry (serial,
// date, reason and entry extensions) in an NSKZ envelope, signed by the
// certificate being revoked or by a certificate entitled to sign revocation
// requests.
#pragma once

#include <memory>

#include "core/crl/x509_rev.h"
#include "core/nskz/nskz_pkcs7.h"

class TVyXRevReq : public TVyXNPkcs7 {
 public:
  TVyXRevReq();
  explicit TVyXRevReq(const X509_REVOKED* entry);
  explicit TVyXRevReq(const TVyX509Rev* entry);
  explicit TVyXRevReq(const NSKZ_PKCS7* p7);
  TVyXRevReq(const TVyXRevReq& other);
  ~TVyXRevReq() override;

  void init(int classType) override;
  TVyX509Base* duplicate() const override;

  // A new unsigned envelope holding the entry's DER; false for null.
  bool set(const X509_REVOKED* entry);
  bool setRevoked(const TVyX509Rev* entry);
  using TVyXNPkcs7::set;
  void set(const NSKZ_PKCS7* p7) override;
  bool read(const char* fileName) override;
  unsigned importP7(TVyXPkcs7& p7, bool addCert) override;
  TVyX509Rev& getRevoked() { return entry_; }
  using TVyXNPkcs7::get;
  X509_REVOKED* get() const { return entry_.get(false); }
  // The certificate being revoked, when the caller attached one; with create a new empty one.
  TVyX509* revokedCert(bool create);

  TCASN1Integer getSerial() const override;
  // The key identifier the entry records, else the serial number's bytes.
  TCASN1OctetString getSubjectKeyID() const;
  TCASN1OctetString getKeyID() const override { return getSubjectKeyID(); }
  TCString getRevokeIDStr();
  TCString getDBIDStr() override { return getRevokeIDStr(); }
  int getRevokeReason() const override { return entry_.getReason(); }
  long getRevokeTime(bool local) const override;
  TCString commonName() const override { return entry_.commonName(); }
  void assignCommonName(const char* name) { entry_.commonName() = name; }

  // The owner may sign for its own certificate only when serial number and
  // issuer are both the revoked certificate's; otherwise the signer needs the
  // right to sign revocation requests or to be a CA.
  bool x509verifyRightsInt(TVyX509Base* cert) override;
  // Same serial number and same issuer as the revoked certificate.
  bool isSameRequest(TVyX509Base* cert) override;
  bool isSelfRequest(TVyX509Base* cert) override { return isSameRequest(cert); }

  int writeAdditionalData(TCBaseIOStream* s) override;
  int readAdditionalData(TCBaseIOStream* s) override;
  TCString& getView(TCString& html, bool print, const char* arg) override;

 private:
  void decodeEntry();
  // The revoked certificate's issuer: the attached certificate's, else the
  // entry's certificateIssuer extension; null when unknown.
  X509_NAME* revokedIssuer() const;

  TVyX509Rev entry_;
  std::unique_ptr<TVyX509> revokedCert_;
  mutable X509_NAME* entryIssuer_ = nullptr;
};
