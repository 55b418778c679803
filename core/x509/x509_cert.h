// The system's X.509 certificate: one crypto-library X509 wrapped in the
// common PKI object interface, with what the system decides about it: status
// and expiry, revocation data, the user serial of its private extension, key
// identifiers, extended-key-usage edits and the roles its flags grant, and the
// signing, issuing and verification of certificates.
#pragma once

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <mutex>

#include "core/asn1/asn1_integer.h"
#include "core/asn1/asn1_octet_string.h"
#include "core/asn1/asn1_time.h"
#include "core/ext/x509v3_ext.h"
#include "core/ext/x509v3_ext_list.h"
#include "core/objects/pki_base.h"

// Status codes of certificates.
enum : int {
  kXStatusNotYetValid = 0x2001,
  kXStatusValid = 0x2002,
  kXStatusBlocked = 0x2004,
  kXStatusRevoked = 0x2005,
  kXStatusExpired = 0x2006,
  kXStatusStart = 0x2008,
};
// Added to a status in the database form: the certificate is blocked.
inline constexpr int kXStatusBlockedMark = 0x100;
// CRL reasons with a meaning of their own here.
inline constexpr int kCrlReasonCertificateHold = 6;
inline constexpr int kCrlReasonRemoveFromCrl = 8;

class TVyX509Req;
class TVyX509Rev;

class TVyX509 : public TVyX509Base {
 public:
  TVyX509();
  // Takes ownership of x.
  explicit TVyX509(X509* x);
  TVyX509(const void* der, int len);
  explicit TVyX509(const TCString& fileName);
  TVyX509(const TVyX509& other);
  TVyX509& operator=(const TVyX509& other);
  ~TVyX509() override;

  // Encoding.
  int _do_i2d(unsigned char* out) override;
  const unsigned char* _do_d2i(const unsigned char* p, int size) override;
  int derSize() const override;
  bool pem_write(BIO* bio) const override;
  bool pem_read(BIO* bio) override;

  // Life cycle.
  void init(int classType) override;
  bool empty() const override;
  void free() override;
  void clean() override;
  void cleanCache();
  bool isCached() const { return false; }

  // Raw access.
  X509* getCert() const { return x_; }
  // A duplicate (the caller's) when dup, else the certificate itself.
  X509* get(bool dup) const;
  void setCert(X509* x);
  void markAsModified();
  const unsigned char* sha1_hesh() const;
  int cmp_hesh(const void* sha1) const;

  // Names.
  X509_NAME* getSubjectName() const override;
  X509_NAME* getIssuerName() const override;
  void setSubject(const X509_NAME* name) override;
  bool setSubjectName(const X509_NAME* name);
  bool setIssuerName(const X509_NAME* name);
  TCString getEmail(int i) const override;
  TCStringList getEmails() const override;
  int getCDP(TCStringList& out, unsigned flags) const;

  // Validity and expiry.
  time_t getNotBefore_time(bool local) const;
  time_t getNotAfter_time(bool local) const;
  TCASN1Time getNotBefore() const;
  TCASN1Time getNotAfter() const;
  bool setNotBefore(const TCASN1Time& t);
  bool setNotAfter(const TCASN1Time& t);
  // 1 not yet valid, -1 expired, 0 within the validity period (now, UTC).
  int checkDate() const;
  int getDefStatus() const override;
  int getChangeWarnDays();
  // days = -1: the profile's change-warning days.
  bool isExpired(int days);
  unsigned isExpired_str(TCString& msg, int days);
  bool isExpired_l(int days);

  // Status.
  int getStatus();
  int getDBStatus();
  TCString getStatusText(bool lower);
  bool isActiveEncodeKey();

  // Revocation data known from CRLs or the database; never read from the certificate.
  bool isRevoked() const { return revReason_ != -1; }
  int revokeReason() const { return revReason_; }
  long revoked_t() const { return revTime_; }
  void setRevoked(int reason, long time);
  TCASN1Time getRevokedDate() const;
  // The CRL entry of this certificate from the revocation data above.
  TVyX509Rev getRev() const;
  // A new CRL entry: revTime 0 is now, invalidityTime 0 is revTime.
  TVyX509Rev makeRev(int reason, long revTime, long invalidityTime, bool local) const;

  // Serial numbers and identifiers.
  virtual bool setSerial(const TCASN1Integer& serial);
  ASN1_INTEGER* serialNumber() const;
  TCASN1Integer getSerial() const override;
  TCString getSubjectSerial();
  // Owned by the certificate object and valid while the certificate holds
  // the same identifier (until it is changed or replaced); null when absent.
  const ASN1_OCTET_STRING* getSubjectKeyID() const;
  const ASN1_OCTET_STRING* getIssuerSubjectKeyID() const;
  TCASN1OctetString getKeyID() const override;
  TCASN1OctetString getIssuerKeyID() const override;
  TCASN1OctetString getUserID() override;
  bool setUserSerial(const TCASN1OctetString& serial);
  bool setupUserSerial();
  // True when issuer and serial number differ.
  bool cmpIssuerAndSerial(const TVyX509* other) const;
  bool issuedBySameCA(TVyX509* other);

  // Extensions.
  TX509v3ExtList& extensions() const;
  TX509v3ExtList* getExtList() const override { return &extensions(); }
  bool addV3ext(const x509v3ext& ext, bool replace);
  void printV3ext(TCString& out) const;
  bool setKAExtPars(const X509_ALGOR* params);
  bool addEKUFlag(int nid);
  bool setTemporary();
  bool delTemporary();
  unsigned getOSSLKeyUsage() const;
  unsigned getOSSLExtKeyUsage() const;
  unsigned getEKUFlags() const override;

  // Roles.
  bool isCA() const;
  bool canSign(bool strict) const;
  bool isSelfIssued() const override;
  bool isSelfSigned() const;
  bool isRootCA() const;
  bool isStart();
  bool isStart_l();
  bool issueStartCerts();
  bool canSignRequests();
  bool canSignRevRequests();
  bool isRA(bool strict);

  // Keys.
  EVP_PKEY* getPubKey() const override;
  bool setPubKey(EVP_PKEY* key);
  X509_PUBKEY* getX509_PUBKEY() const override;
  int algID_nid() const override;
  int signID_nid() const override;

  // The last CRL issued under this certificate (not owned).
  TVyX509Base* getIssuedCrl() const { return issuedCrl_; }
  void setIssuedCrl(TVyX509Base* crl);

  TVyX509Base* duplicate() const override;
  // A new unsigned v3 certificate filled from the request; false when the request cannot fill it.
  // Defined with the requests (core/requests/x509_from_request.cpp).
  bool fromRequest(TVyX509Req* req);

  // Signing, verification and issuing.
  unsigned sign(TVyXCspInterface* csp) override;
  unsigned sign_ex(TVyXCspInterface* csp, const ASN1_OCTET_STRING* keyID);
  unsigned verify(EVP_PKEY* key) override;
  unsigned x509verify(TVyX509Base* issuer) override;
  unsigned produseCertificate(TVyX509* cert, int fromDays, int toDays);
  unsigned produseCertificateTM(TVyX509* cert, const TCASN1Time& notBefore, const TCASN1Time& notAfter);
  unsigned mkSelfIssued(TVyXCspInterface* csp, long notBefore, long notAfter);
  int resetTimes(TVyX509* issuer);
  x509v3ext thisAuthKeyIdent() const;
  x509v3ext thisIssAltName() const;

  // The HTML page of the certificate, appended to out.
  TCString& getView(TCString& out, bool forPrint, const char* caption) override;

 protected:
  // Forgets the certificate pointer without freeing it.
  void dropCert() { x_ = nullptr; }

 private:
  void freeKeyIdCopies() const;
  // Caches the crypto library's view of the extensions; false without certificate.
  bool cacheExtensions() const;
  // Stores the extension in the certificate, replacing one of the same NID.
  bool replaceExt(X509_EXTENSION* ext);
  bool signWith(EVP_PKEY* key, const EVP_MD* md, const char* tag);
  x509v3ext issuerExt(int nid, const char* conf) const;
  void refreshExtensions();

  X509* x_ = nullptr;
  int32_t revReason_ = -1;
  int32_t revTime_ = 0;
  TVyX509Base* issuedCrl_ = nullptr;
  TCString subjectSerial_;
  mutable TX509v3ExtList exts_;
  mutable unsigned char sha1_[20] = {};
  // Decoded copies of the key identifiers, kept while their values stay;
  // filled by const getters that threads sharing one certificate call at
  // once, so under their own lock.
  mutable std::mutex keyIdLock_;
  mutable ASN1_OCTET_STRING* ski_ = nullptr;
  mutable ASN1_OCTET_STRING* aki_ = nullptr;
};

// A certificate object over an X509 owned elsewhere.
class TVyX509Ref : public TVyX509 {
 public:
  explicit TVyX509Ref(X509* x);
  ~TVyX509Ref() override;
  void free() override;
};

// The status a certificate has by its dates alone: not yet valid, valid or expired.
int certStateByDate(const TVyX509* cert);

// The DN part of an LDAP URL: the text before the first '?', after the last '/'.
TCString stripLDP_dn(const TCString& url);
