// The revocation map of one CA: every serial its full CRL and delta CRL
// list, with the state of the newest entry and how many entries put it on
// hold, sorted by serial text for a binary search. The map is built once
// for each pair of CRLs it is given; serials are keyed by one canonical
// text, used both for CRL entries and for the serial texts of database
// records.
#pragma once

#include <openssl/x509.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/crl/revoke_info.h"

class TVyXCrl;

#pragma pack(push, 1)
struct TVyX509LibRevInfo {
  TCRevokeInfo info;  // serial text, reason, revocation and invalidity times (UTC)
  int32_t holdCount;  // entries with reason certificateHold (6)
};
#pragma pack(pop)
static_assert(sizeof(TVyX509LibRevInfo) == 96, "revocation item layout");

// Upper-case hexadecimal without leading zeros ("0" for zero, "-" first for
// a negative serial); the text form accepts either case and leading zeros.
std::string canonicalSerialText(const ASN1_INTEGER* serial);
std::string canonicalSerialText(const char* hex);

class TVyXLibCrlMap {
 public:
  TVyXLibCrlMap() = default;
  TVyXLibCrlMap(const TVyXLibCrlMap&) = delete;
  TVyXLibCrlMap& operator=(const TVyXLibCrlMap&) = delete;

  // Replaces the content with the entries of crl and its linked delta,
  // oldest first, so the newest entry of a serial gives its state. Takes
  // the map's lock, then the CRLs' locks.
  void rebuild(const TVyXCrl& crl);
  void clear();
  // The item of a canonical serial text; null when no entry lists it.
  const TVyX509LibRevInfo* find(const std::string& serial) const;
  int count() const { return static_cast<int>(items_.size()); }
  // How many CRL entries the map was built from.
  int entryCount() const { return entryCount_; }

 private:
  mutable std::mutex crlMapLock_;
  std::vector<TVyX509LibRevInfo> items_;
  int entryCount_ = 0;
};
