// The revocation state of one CRL entry as a fixed 92-byte record, the
// sorted vector of such records keyed by serial text, and the rule that
// decides whether a new CRL reason may follow the one a CRL lists.
#pragma once

#include <openssl/x509.h>

#include <cstdint>

#include "rtl/collections.h"

class TVyX509Rev;

#pragma pack(push, 1)
struct TCRevokeInfo {
  static constexpr int kSerialChars = 40;
  static constexpr int kIdChars = 36;

  char serial[kSerialChars + 1];
  char pad[3];
  int32_t reason;
  int32_t revokeDate;
  int32_t invalidityDate;
  char recordId[kIdChars];

  TCRevokeInfo() { clear(); }
  explicit TCRevokeInfo(const X509_REVOKED* e) { set(e); }
  explicit TCRevokeInfo(const TVyX509Rev& r) { set(&r); }
  void clear();
  // Serial, reason (none: 0), local dates and the record identifier.
  void set(const X509_REVOKED* e);
  void set(const TVyX509Rev* r);
  // The same without the record identifier; dates local or UTC.
  void simpleSet(const X509_REVOKED* e, bool local);
  // The serial text of a record, cut as records keep it.
  void setSerial(const char* text);
};
#pragma pack(pop)
static_assert(sizeof(TCRevokeInfo) == 92, "stored record layout");

class TCRevokeVector : public TCSortedVector {
 public:
  explicit TCRevokeVector(int limit);
  TCRevokeInfo* at(int i) const { return static_cast<TCRevokeInfo*>(TCSortedVector::at(i)); }
  // Null when the serial is not held.
  TCRevokeInfo* find(const char* serial) const;
  // -1 when the serial is not held.
  int getLastReason(const char* serial) const;
  // Overwrites the record of the same serial, or inserts it in order.
  void putLatest(const TCRevokeInfo& r);
};

// Whether an entry with newReason may follow the listed reason `current`
// (-1: not listed): a final revocation stays final, only a certificate on
// hold can be reinstated, and a reason never follows itself.
bool isCompartibleCrlReasons(int newReason, int current);
