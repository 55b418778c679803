// A PKCS#10 request carried in an NSKZ envelope and countersigned by one or
// more certificates: the owner's current certificate when keys are changed,
// a start certificate for a first request, or an RA or CA certificate that
// vouches for the applicant. Identity questions are answered by the embedded
// request; the signers are classified into a confirmation mode.
#pragma once

#include <ctime>

#include "core/nskz/nskz_pkcs7.h"
#include "core/requests/x509_req.h"

// Confirmation mode bits.
enum : unsigned {
  kConfirmedByStart = 1,
  kConfirmedBySelf = 2,
  kConfirmedByRA = 4,
  kConfirmedByCA = 8,
};
// Flag-word bits set while the mode is computed.
inline constexpr unsigned kVyXFlagExpiredSigner = 0x80000;
inline constexpr unsigned kVyXFlagPretermChange = 0x100000;

class TVyXSignedReq : public TVyXNPkcs7 {
 public:
  TVyXSignedReq();
  explicit TVyXSignedReq(const NSKZ_PKCS7* p7);
  TVyXSignedReq(const TVyXSignedReq& other);
  explicit TVyXSignedReq(const TVyX509Req* req);
  explicit TVyXSignedReq(const char* fileName);
  ~TVyXSignedReq() override;

  TVyX509Base* duplicate() const override;
  bool setReq(const TVyX509Req* req);
  // A new unsigned envelope around the request's DER; false for null.
  bool set(X509_REQ* req);
  using TVyXNPkcs7::set;
  void set(const NSKZ_PKCS7* p7) override;
  bool read(const char* fileName) override;
  TVyX509Req& getReq() { return req_; }
  using TVyXNPkcs7::get;
  X509_REQ* get() const { return req_.get(false); }
  unsigned importP7(TVyXPkcs7& p7, bool addCert) override;
  bool empty() const override;
  void free() override;
  void clean() override;

  // Answers of the embedded request.
  X509_NAME* getSubjectName() const override { return req_.getSubjectName(); }
  TCASN1OctetString getKeyID() const override { return req_.getKeyID(); }
  TCASN1OctetString getUserID() override { return req_.getUserID(); }
  TCString& getProfileIDStr(TCString& out) const override { return req_.getProfileIDStr(out); }
  TCString getEmail(int i) const override { return req_.getEmail(i); }
  TX509v3ExtList* getExtList() const override { return req_.getExtList(); }
  unsigned getFlags() override { return req_.getFlags() | flags_; }
  EVP_PKEY* getPubKey() const override { return req_.getPubKey(); }
  X509_PUBKEY* getX509_PUBKEY() const override { return req_.getX509_PUBKEY(); }
  int algID_nid() const override { return req_.algID_nid(); }
  int signID_nid() const override { return req_.signID_nid(); }
  const TCSecret& getLockPassword() const override;

  // Signers and confirmation.
  bool x509verifyRightsInt(TVyX509Base* cert) override;
  // The same owner: equal non-empty subject serialNumbers, or equal non-empty user identifiers.
  bool isSelfRequest(TVyX509Base* cert) override;
  // The certificate was issued for this request: equal non-empty key identifiers.
  bool isSameRequest(TVyX509Base* cert) override;
  bool isChangeRequest(TVyX509* cert);
  // Only signers whose signature verifies and that chain to the confirming CA count.
  unsigned getConfirmedMode();
  void checkGenDates() { getConfirmedMode(); }
  bool confirmedBySelf() { return getConfirmedMode() & kConfirmedBySelf; }
  bool confirmedByStart() { return getConfirmedMode() & kConfirmedByStart; }
  bool confirmedByRA() { return getConfirmedMode() & (kConfirmedByRA | kConfirmedByCA); }
  bool isPretermChanged();
  bool haseExpiredSigners();
  bool isSelfIssued() const override;
  bool isExpiredSelfCertOnlyOrNone(int& index);
  // The notAfter of the first embedded certificate that is the owner's own and no start certificate; 0 when none.
  time_t getPrevCertNATime(bool local);
  bool findIssuer(TVyX509& out);

  TCString& getView(TCString& html, bool print, const char* arg) override;

 private:
  void decodeRequest();

  mutable TVyX509Req req_;
  unsigned mode_ = 0;
};
