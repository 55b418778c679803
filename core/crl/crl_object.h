// The system's certificate revocation list: one crypto-library X509_CRL in
// the PKI object interface, read, written, issued, signed and verified like
// the other objects. A full CRL may be linked to its delta CRL; entries of
// the pair are numbered in one sequence and read together. Every object has
// its own recursive lock because one CRL object is served to many callers.
//
// Lock order, outermost first: a CRL cache (the API library's section, a
// revoked-serial map's section or a DER cache buffer's mutex), then a base
// CRL's section, then its delta's. No lock is held across a callback.
#pragma once

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <ctime>

#include "core/asn1/asn1_integer.h"
#include "core/asn1/asn1_octet_string.h"
#include "core/asn1/asn1_time.h"
#include "core/crl/serial_index.h"
#include "core/crl/x509_rev.h"
#include "core/objects/pki_base.h"
#include "rtl/TCStringList.h"
#include "rtl/locks.h"

class TVyX509;
class TVyXCRLCacheBLOB;
class x509v3ext;
struct TCRevokeInfo;
class TCRevokeVector;

class TVyXCrl : public TVyX509Base {
 public:
  explicit TVyXCrl(int classType = 6);
  explicit TVyXCrl(const char* file);
  TVyXCrl(const TVyXCrl& other);
  TVyXCrl& operator=(const TVyXCrl& other);
  ~TVyXCrl() override;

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
  TVyX509Base* duplicate() const override;

  // Takes over c; a linked delta of another issuer is unlinked.
  void set(X509_CRL* c);
  // The CRL (still owned here), or with copy a duplicate the caller owns.
  X509_CRL* get(bool copy) const;
  // The CRL with its reference count raised; the caller frees it.
  X509_CRL* take_ref();
  void clearCaches() { blob_ = nullptr; }
  void setBlobRef(TVyXCRLCacheBLOB* blob) { blob_ = blob; }
  TVyXCRLCacheBLOB* blobRef() const { return blob_; }
  // A cache buffer is set and holds this CRL's current number.
  bool haseCachedBLOB();

  bool modified() const { return modified_; }
  void setModified(bool on) { modified_ = on; }

  // Files.
  bool read(const char* file) override;
  bool write(const char* file, bool pem) override;
  void setFileName(const TCString& name) { fileName_ = name; }
  const TCString& getFileName() const { return fileName_; }
  bool fileModified() const;
  bool updateFStat(const TCString& file);
  bool fileUpdate(int (*callback)(TVyX509Base*, void*), void* user);
  const TCString& autoFileName(const TCString& dir);

  // Names and identifiers.
  X509_NAME* getSubjectName() const override;
  TCASN1OctetString getKeyID() const override;
  TCASN1OctetString getUserID() override { return {}; }
  TCASN1OctetString getIssuerKeyID() const override { return getKeyID(); }
  TCASN1Integer getSerial() const override { return TCASN1Integer(crlNumber()); }
  TCString getDBIDStr() override;
  int signID_nid() const override;

  // Header fields.
  TCASN1Integer getVersion() const;
  void setLastUpdate(const TCASN1Time& t);
  void setNextUpdate(const TCASN1Time& t);
  void clearNextUpdate();
  TCASN1Time getLastUpdate() const;
  TCASN1Time getNextUpdate() const;
  time_t getNextUpdateTime(bool local) const;
  bool isOrdered() const;
  bool isSoonOrExpired(int seconds) const;
  const ASN1_INTEGER* crl_number() const;
  long crlNumber() const;
  void setCrlNumber(long n);
  const ASN1_INTEGER* base_crl_number() const;
  long baseCrlNumber() const;
  void setBaseCrlNumber(long n);
  bool isDelta() const { return base_crl_number() != nullptr; }
  int getCRLType() const { return isDelta() ? 2 : 1; }
  // The authority key identifier (owned by this object), or the CRL's own
  // subjectKeyIdentifier when it has none; null with neither.
  const ASN1_OCTET_STRING* getAuthorityKeyID() const;
  void setAuthorityKeyID(const ASN1_OCTET_STRING* id);
  const STACK_OF(X509_EXTENSION) * extensions() const;
  void addV3ext(const x509v3ext& e);

  // Entries of this CRL alone.
  STACK_OF(X509_REVOKED) * revoked(bool create);
  int numRev() const;
  X509_REVOKED* revoked_at(int i) const;
  // Appends a copy; a serial that is listed already is listed again.
  bool addRev(const TVyX509Rev& r);
  // The sequence number of this CRL's entry i.
  int sequenceOf(int i) const { return sequenceBase_ + i; }
  int sequenceBase() const { return sequenceBase_; }

  // Issuing, signing and verification (result codes; 0 is success).
  void createCrl(TVyX509* issuer, long lastUpdate, long nextUpdate);
  unsigned issue(TVyXCspInterface* csp, long nextUpdate, long lastUpdate);
  unsigned sign(TVyXCspInterface* csp) override;
  unsigned x509Sign(TVyX509Base* signer) override;
  unsigned verify(EVP_PKEY* key) override;
  unsigned x509verify(TVyX509Base* issuer) override;

  // Locks this CRL and, withLink, its delta after it.
  void lock(bool withLink) const;
  void unlock(bool withLink) const;

  // The delta and the pair (delta and base CRLs).
  void assignDeltaCrl(TVyXCrl* delta);
  TVyXCrl* getDelta() const { return delta_; }
  void initSequence(int base);
  long getPrevCrlNumber() const;
  long absCrlNumber() const;
  long deltaLongNumber() const;
  bool haseActualDelta() const;
  bool isLatestThan(const TVyXCrl* other) const;
  TVyXCrl* whoIsLatest(TVyXCrl* other);
  int totalRev() const;
  X509_REVOKED* at(int i) const;
  // The sequence number of the pair's entry i; -1 past the end.
  int sequenceAt(int i) const;
  TCString& getSerialAt(TCString& out, int i) const;
  bool copyDeltaElements();
  const ASN1_TIME* lastUpdate(bool withLink) const;
  const ASN1_TIME* nextUpdate(bool withLink) const;
  time_t lastUpdate_t(bool withLink) const;
  time_t nextUpdate_t(bool withLink) const;
  bool isActual(long at, bool withLink, long tolerance) const;
  bool issuing(bool withLink) const;
  const TCString& getHttpDCDP();
  const TCString& getLdapDCDP();
  // URIs separated by ';'; false (nothing set) for a text with a control character.
  bool setHttpDCDP(const char* uris) { return setDCDP(httpDCDP_, uris); }
  bool setLdapDCDP(const char* uris) { return setDCDP(ldapDCDP_, uris); }
  void loadDCDP();
  static TCString getDeltaDBIDStr(const TCString& id);
  static bool isDeltaCrlDBIDStr(const char* id);

  // Captions and views.
  TCString crlCapt(bool capital);
  void setClass(int classType);
  const TCString& tCapt();
  TCString& printV3ext(TCString& out) const;
  TCString& getView(TCString& out, bool, const char*) override;
  TCString& htmlView(TCString& out, bool forPrint);
  bool saveToHtml(const char* file);
  bool makeDump(const char* dir, const char* source) const;

  // Revocation status of serials.
  int getCurrentReason(const TCASN1Integer& serial, TCRevokeInfo* info) const;
  bool isCompartibleReasons(const TCASN1Integer& serial, int newReason, int* current) const;
  int getLastReasonsVector(TCRevokeVector& v) const;
  int getRevokesInfo(TCRevokeVector& v, TCStringList& ids, int from) const;
  int getRevokesInfo_date(TCRevokeVector& v, long since) const;
  bool findRevoked(const TCASN1Integer& serial, TVyX509Rev& out, int reason) const;
  TVyX509Rev getRev(int i) const;

 private:
  friend class TVyXCrlLocker;
  // Lock of this CRL only; every caller pairs it with leave().
  void enter() const { lock_->enter(); }
  void leave() const { lock_->leave(); }
  void prepareFreshestCRL();
  time_t laterTime(const ASN1_TIME* (TVyXCrl::*field)(bool) const, bool withLink) const;
  static bool setDCDP(TCString& target, const char* uris);
  TCString archivalDBID();

  X509_CRL* crl_ = nullptr;
  uint32_t fileSize_ = 0;
  int32_t fileTime_ = 0;
  TCString fileName_;
  bool modified_ = false;
  TCCriticalSection* lock_ = nullptr;
  TVyXCRLCacheBLOB* blob_ = nullptr;
  TVyXCrl* delta_ = nullptr;
  TCString httpDCDP_;
  TCString ldapDCDP_;
  TCString traceCaption_;
  TCString crlCaption_;
  bool issuing_ = false;
  int32_t sequenceBase_ = 0;
  // The decoded header values, filled from the extensions on demand.
  mutable ASN1_OCTET_STRING* akid_ = nullptr;
  mutable ASN1_INTEGER* crlNumber_ = nullptr;
  mutable ASN1_INTEGER* baseCrlNumber_ = nullptr;
  // This CRL's entries by serial, for the status queries (under the lock).
  mutable TVyXSerialIndex index_;
};

// Scope guard of a CRL's lock (with its link or alone). It releases exactly
// the CRLs it locked, even when the link changes meanwhile.
class TVyXCrlLocker {
 public:
  TVyXCrlLocker(const TVyXCrl& crl, bool withLink);
  ~TVyXCrlLocker();
  TVyXCrlLocker(const TVyXCrlLocker&) = delete;
  TVyXCrlLocker& operator=(const TVyXCrlLocker&) = delete;

 private:
  static constexpr int kMaxDepth = 8;
  const TVyXCrl* locked_[kMaxDepth] = {};
  int count_ = 0;
};

// Makes the crypto library encode the CRL anew: a decoded CRL keeps its
// received encoding until one of the crypto library's setters marks it
// changed, and edits of its extension or entry lists do not.
void markCrlChanged(X509_CRL* crl);
