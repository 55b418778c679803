// One CRL entry: a revoked certificate's serial number, its revocation date
// and the entry extensions (reason code, invalidity date, the revoked
// certificate's key identifier and, for CA certificates, basicConstraints),
// with a 64-bit record identifier derived from the entry's content. Free
// functions read the same facts from a crypto-library entry inside a CRL.
#pragma once

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <ctime>

#include "core/asn1/asn1_base.h"
#include "core/asn1/asn1_integer.h"
#include "core/asn1/asn1_time.h"
#include "rtl/TCString.h"

class TVyX509;
class x509v3ext;
class TX509v3ExtList;

// CRLReason codes (RFC 5280) with a meaning of their own here.
inline constexpr int kCrlReasonNone = -1;
inline constexpr int kCrlReasonUnspecified = 0;
inline constexpr int kCrlReasonKeyCompromise = 1;
inline constexpr int kCrlReasonHold = 6;
inline constexpr int kCrlReasonRemove = 8;

class TVyX509Rev : public TCASN1Base {
 public:
  TVyX509Rev();
  // A duplicate of e.
  explicit TVyX509Rev(const X509_REVOKED* e);
  TVyX509Rev(const TCASN1Integer& serial, const TCASN1Time& date);
  // The entry of a certificate: revTime 0 is now, invTime 0 is revTime.
  TVyX509Rev(const TVyX509* cert, unsigned reason, long revTime, long invTime, bool local);
  TVyX509Rev(const TVyX509Rev& other);
  TVyX509Rev& operator=(const TVyX509Rev& other);
  ~TVyX509Rev() override;

  int _do_i2d(unsigned char* out) override;
  const unsigned char* _do_d2i(const unsigned char* p, int size) override;
  int derSize() const override;

  // copy: a duplicate of e; otherwise e itself is taken over.
  TVyX509Rev& set(const X509_REVOKED* e, bool copy);
  // The entry (still owned here), or with copy a duplicate the caller owns.
  X509_REVOKED* get(bool copy) const;
  // Same serial and same revocation date.
  bool operator==(const TVyX509Rev& other) const;

  TCString& commonName() { return owner_; }
  const TCString& commonName() const { return owner_; }

  void setSerial(const TCASN1Integer& serial);
  const ASN1_INTEGER* getSerialNum() const;
  TCASN1Integer& getSerial();
  TCString getSerialStr() const;

  // Dates from 2050 on are kept as GeneralizedTime.
  void setDate(const TCASN1Time& t);
  void setDate(long t, bool local);
  TCASN1Time getDate() const;
  bool getInvalidityDate(TCASN1Time& out) const;
  bool setInvalidityDate(const TCASN1Time& t);

  // -1 without an entry or without the extension.
  int getReason() const;
  bool setReason(int reason);
  // The reason this object last recorded for its entry; -1 for none.
  int cachedReason() const { return cachedReason_; }

  // With out: the value copied into out and out returned; otherwise a new
  // string the caller frees. Null when absent.
  ASN1_OCTET_STRING* getSubjectKeyID(ASN1_OCTET_STRING* out) const;
  TCString getSubjectKeyIDStr() const;
  bool setSubjectKeyID(const ASN1_OCTET_STRING* ski);
  void removeSKID_ext();

  bool isCA() const;
  void addExtension(const x509v3ext* ext);
  int addExtensions(TX509v3ExtList& list);

  uint64_t id();
  bool getRevokeID(uint64_t& out);
  TCString getRevokeIDStr();

  TCString& getView(TCString& out, bool, const char*);
  TCString& getDescription(TCString& out);
  TCString shortDescr();

 private:
  void attachSerial();
  bool addEntryExt(int nid, void* value);

  X509_REVOKED* entry_ = nullptr;
  TCString owner_;
  uint64_t recordId_ = 0;
  TCASN1Integer serial_;
  int cachedReason_ = kCrlReasonNone;
};

// Readers of a crypto-library entry.
time_t getInvalidityDate(const X509_REVOKED* e, bool local);
time_t getRevokationDate(const X509_REVOKED* e, bool local);
int getRevRevokeReason(const X509_REVOKED* e);
// The key identifier's hexadecimal text into out (which must hold it): 1, or 0 and "".
int getRevokedSKID(const X509_REVOKED* e, char* out);
uint64_t getRevRecID(const X509_REVOKED* e);
