// The latest revocation state of every serial of one issuer, looked up by
// binary search: one small record per revoked serial of a base CRL and its
// delta, kept up to date as the pair grows. A later entry replaces an
// earlier one; with packing on, a certificate that was put on hold and then
// reinstated is dropped. The key is the whole serial INTEGER, so negative
// and long serials never meet another serial's key.
#pragma once

#include <openssl/x509.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "core/asn1/asn1_integer.h"
#include "rtl/TCString.h"
#include "rtl/locks.h"

class TVyXCrl;
class TVyX509Rev;

// The map key of a serial: a sign byte, then the magnitude without leading zeros.
using TVyXSerialKey = std::string;
TVyXSerialKey mapSerialNmber(const ASN1_INTEGER* serial);
// The key of a non-negative serial given by its value.
TVyXSerialKey mapSerialNmber(uint64_t value);
// The key as upper-case hexadecimal ("-" first for a negative serial).
TCString serialKeyText(const TVyXSerialKey& key);

struct TVyCRLMapEntry {
  TVyXSerialKey key;
  int32_t reason = 0;     // CRLReason; none gives 0
  int32_t sequence = -1;  // the entry's sequence number in the CRL pair

  TVyCRLMapEntry() = default;
  // sequence: the sequence number of the entry in its CRL pair.
  TVyCRLMapEntry(const X509_REVOKED* e, int sequence) { set(e, sequence); }
  void clear();
  void set(const X509_REVOKED* e, int sequence);
  const char* getRevokedReason() const;
  void setSerialNumber(const ASN1_INTEGER* s) { key = mapSerialNmber(s); }
};

struct TVyX509RevInfo : TVyCRLMapEntry {
  int32_t revokeDate = 0;      // local time
  int32_t invalidityDate = 0;  // local time, 0 when absent

  TVyX509RevInfo() = default;
  explicit TVyX509RevInfo(const X509_REVOKED* e) { set(e); }
  explicit TVyX509RevInfo(const TVyX509Rev& r) { set(&r); }
  void clear();
  // The sequence number is not known outside a CRL: -1.
  void set(const X509_REVOKED* e, int sequence = -1);
  void set(const TVyX509Rev* r);
  bool empty() const { return revokeDate == 0; }
  time_t gm_time() const;
  void toGMT();
  // Whether `wanted` may follow the state this record lists; a refusal is
  // explained in *message (when given) naming `owner`.
  bool isCompartibleReasons(const TVyX509RevInfo& wanted, TCString* message, const char* owner) const;
};

class TVyXCrlMap {
 public:
  TVyXCrlMap() = default;
  TVyXCrlMap(const TVyXCrlMap&) = delete;
  TVyXCrlMap& operator=(const TVyXCrlMap&) = delete;

  int lock() {
    lock_.enter();
    return 0;
  }
  void unlock() { lock_.leave(); }
  void clean();
  void setPackStatus(bool on) { pack_ = on; }
  int lastNumRevoked() const { return lastNumRevoked_; }
  long crlNumber() const { return crlNumber_; }
  time_t lastUpdate() const { return lastUpdate_; }
  time_t nextUpdate() const { return nextUpdate_; }
  const TVyXCrl* crl() const { return crl_; }
  int count();

  // 0, or vyrc::kBaseCrlRequired for a delta CRL.
  unsigned update(const TVyXCrl& crl);
  void assign(const TVyXCrl& crl);
  void updateDowm(const TVyXCrl& crl, int from);

  // A copy of the record of that serial; false when it is not listed.
  bool bySerial(const TVyXSerialKey& key, TVyCRLMapEntry* out = nullptr);
  bool bySerial(uint64_t value, TVyCRLMapEntry* out = nullptr) { return bySerial(mapSerialNmber(value), out); }
  bool bySerial(const ASN1_INTEGER* s, TVyCRLMapEntry* out = nullptr) { return bySerial(mapSerialNmber(s), out); }
  bool bySerial(const TCASN1Integer& s, TVyCRLMapEntry* out = nullptr) { return bySerial(s.peek(), out); }

  // The latest reason (-1 when not listed; info->reason too); info gets the entry's state.
  int getLastReason(const TVyXSerialKey& key, TVyX509RevInfo* info);
  int getLastReason(const ASN1_INTEGER* s, TVyX509RevInfo* info) { return getLastReason(mapSerialNmber(s), info); }
  int getLastReason(const TCASN1Integer& s, TVyX509RevInfo* info) { return getLastReason(s.peek(), info); }
  // Hexadecimal serial text; -2 when it does not parse.
  int getLastReason(const TCString& serial, TVyX509RevInfo* info);
  // The local revocation date of a record's entry; 0 when the entry is gone.
  time_t revoke_time(const TVyCRLMapEntry& e) const;

 private:
  // The caller holds the map's lock.
  std::vector<TVyCRLMapEntry>::iterator find(const TVyXSerialKey& key);
  void takeNumbers(const TVyXCrl& crl);

  TCCriticalSection lock_;
  std::vector<TVyCRLMapEntry> records_;
  int lastNumRevoked_ = 0;
  long crlNumber_ = 0;
  const TVyXCrl* crl_ = nullptr;
  time_t lastUpdate_ = 0;
  time_t nextUpdate_ = 0;
  bool pack_ = false;
};
