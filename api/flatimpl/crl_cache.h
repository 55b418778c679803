// The process-wide CRL cache of the flat API: for every CA asked about, its
// full CRL with the delta CRL linked to it, the CA certificate and the
// revocation map, read from the object database on first use and checked
// against it again at most every 20 seconds.
//
// One lock (the cache's) covers the list, every refresh and every lookup;
// it is taken before a map's lock, which is taken before a CRL's own lock.
// A CA certificate read from the database counts, and its entry is cached,
// only when it chains to the asking context's root certificate; a CRL
// enters an entry only after its signature and issuer were checked (a
// refresh that fails keeps the last good CRL and answers the failure); a
// CRL past its next update gives vyrc::kCrlOutdated.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/flatapi/VyX509API.h"
#include "api/flatimpl/crl_rev_map.h"
#include "core/common/result_codes.h"
#include "core/crl/crl_object.h"
#include "core/x509/x509_cert.h"

namespace vyapi {
// A CRL read again answers the information code of a changed object.
inline constexpr uint32_t kCrlReloaded = vyrc::kCertificateDeleted;
// Database records that name their issuer through flag 0x8 are followed at
// most this many steps.
inline constexpr int kMaxIssuerRecordSteps = 16;
// Seconds between two looks into the database for one CA.
inline constexpr time_t kCrlRefreshSeconds = 20;
}  // namespace vyapi

// The clock of the cache (seconds since 1970); null restores time().
using TVyXCrlClock = time_t (*)();
void setCrlCacheClock(TVyXCrlClock clock);

// One CA: its full CRL (this object), the delta, the CA certificate and the map.
class TVyXCRLEntry : public TVyXCrl {
 public:
  explicit TVyXCRLEntry(const std::string& caKeyId);
  ~TVyXCRLEntry() override;

  const std::string& caKeyId() const { return caKeyId_; }
  TVyXLibCrlMap& map() { return map_; }
  TVyX509& caCertificate() { return caCert_; }
  TVyXCrl* delta() const { return delta_.get(); }
  void setDelta(std::unique_ptr<TVyXCrl> delta);
  // Links the delta again after the full CRL was read anew.
  void relinkDelta();
  time_t loadTime = 0;
  // Digests of the root certificates the CA certificate was found to chain to.
  std::vector<std::string> trustedRoots;
  // Whether the CA certificate was found to chain to the root of that
  // digest (rootDigest); a caller of another root is not given the entry.
  bool admittedUnder(const std::string& rootDigest) const;

 private:
  std::string caKeyId_;
  TVyXLibCrlMap map_;
  TVyX509 caCert_;
  std::unique_ptr<TVyXCrl> delta_;
};

class TVyX509Csp;

class TVyXLibCrlList {
 public:
  std::mutex crlCacheLock;
  std::vector<std::unique_ptr<TVyXCRLEntry>> entries;  // under crlCacheLock
  // The entry of a CA key identifier text (letter case not significant); null when none.
  TVyXCRLEntry* find(const std::string& caKeyId) const;
  void clear();
};

// The process-wide cache.
TVyXLibCrlList& crlCacheList();

// The digest a root certificate is kept under in trustedRoots; empty for
// none or an empty certificate.
std::string rootDigest(TVyX509* root);

// Revocation status of the database certificate with that key identifier
// text, from the CRLs of its issuer: 0 not revoked, vyrc::kCertificateStatusInvalid
// (status filled when given) or an error. root: the asking context's root
// certificate.
uint32_t checkCertificate(TVyXLibCrlList& list, HVyXDB db, TVyX509* root, const char* keyId, VyXCrlStatus* status);
// The same for a database record (its IssuerKeyID and SerialNumber).
uint32_t checkRecord(TVyXLibCrlList& list, HVyXDB db, TVyX509* root, const TVyXObjectRec& rec, VyXCrlStatus* status);

// The revocation status the administrator checks ask for: the database
// certificate with that key identifier text, from the process-wide cache
// with the context's database and root certificate. A context without a
// database answers 0xC0800025.
uint32_t crlCacheCertStatus(TVyX509Csp& csp, const char* keyId);
