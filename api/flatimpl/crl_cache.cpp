/*
 * Answers whether a certificate is revoked, using CRLs that are read from the object database and
 * kept in memory per CA. A query determines the CA's key identifier, loads or refreshes that CA's
 * entry, requires its CA certificate to chain to the caller's root, and then searches the entry's
 * map for the serial. checkCertificate and checkRecord hold crlCacheLock for the whole query; the
 * helpers they call rely on that and do not take it. Result codes below vyrc::kErrorBase, such as
 * kCrlReloaded, are information, so callers compare with that limit where such a code can come
 * back.
 */
#include "api/flatimpl/crl_cache.h"

#include <openssl/evp.h>
#include <strings.h>

#include <atomic>
#include <cstring>

#include "api/db/db_client.h"
#include "core/common/result_codes.h"
#include "core/x509/certs_chain.h"
#include "rtl/log.h"
#include "rtl/messages.h"
#include "rtl/textutil.h"
#include "rtl/translate.h"

namespace {

constexpr int kCrlCacheCertClass = 2;
constexpr int kCrlCacheCrlClass = 6;
constexpr uint32_t kCrlCacheIssuerFlag = 0x8;
constexpr int kCrlCacheRemoveReason = 8;

// Atomic because setCrlCacheClock changes it without taking the cache's lock, possibly while a
// query reads the time.
std::atomic<TVyXCrlClock> crlCacheClock{nullptr};

time_t crlCacheNow() {
  const TVyXCrlClock clock = crlCacheClock.load();
  return clock != nullptr ? clock() : time(nullptr);
}

// The row of an object; false when the database has none.
bool crlCacheRow(HVyXDB db, int objectClass, const std::string& id, TVyXObjectRec& row) {
  VyXRec_Clear(&row);
  return VyXDB_GetX509ObjDescriptor(db, objectClass, id.c_str(), &row) == 0;
}

// Folds codes below vyrc::kErrorBase into 0, so a nonzero answer is an error. The entry's CA
// certificate must already be loaded, since the CRL is checked against it.
uint32_t verifyCachedCrl(TVyXCRLEntry& entry, TVyXCrl& crl) {
  const uint32_t rc = crl.x509verify(&entry.caCertificate());
  if (rc < vyrc::kErrorBase) return 0;
  const TCString keyId = crl.getKeyID().toHex(false);
  VY_HLogFmtText(rc, vlmTranslateString("Проверка %sСОС, издатель- \"%s\", ID:%s. %s!"),
                 crl.isDelta() ? vlmTranslateString("дельта-") : "", crl.getCaption().c_str(), keyId.c_str(),
                 vyMessageByCode(rc));
  return rc;
}

// Reads a CRL of the entry's CA from the database and verifies it.
uint32_t readCachedCrl(TVyXCRLEntry& entry, HVyXDB db, TVyXCrl& crl, const std::string& id) {
  const uint32_t rc = loadObjectFromBase(db, &crl, id.c_str());
  return rc != 0 ? rc : verifyCachedCrl(entry, crl);
}

uint32_t loadDeltaCrl(TVyXCRLEntry& entry, HVyXDB db, const std::string& deltaId) {
  TVyXObjectRec row;
  if (!crlCacheRow(db, kCrlCacheCrlClass, deltaId, row)) return 0;  // a CA without delta CRL
  // The row's Status carries the CRL number: with 41 held, a row of 41 ends here and a row of 42
  // is read.
  if (entry.delta() != nullptr && entry.delta()->crlNumber() >= row.Status) return 0;
  auto delta = std::make_unique<TVyXCrl>(kCrlCacheCrlClass);
  const uint32_t rc = readCachedCrl(entry, db, *delta, deltaId);
  if (rc != 0) {
    VY_HLogFmtText(vyrc::kBaseCrlRequired, vlmTranslateString("Загрузка дельта-СОС из БД ЦР, ID:%s. %s!"),
                   deltaId.c_str(), vyMessageByCode(rc));
    return rc;
  }
  entry.setDelta(std::move(delta));
  return vyapi::kCrlReloaded;
}

// 0 when the stored CRL is the one held, kCrlReloaded after reading it again.
// The stored CRL is read and checked apart: only one whose signature and
// issuer pass replaces the held one, which otherwise stays as it was.
uint32_t reloadCrlIfChanged(TVyXCRLEntry& entry, HVyXDB db, TVyXCrl& crl, const std::string& id) {
  TVyXObjectRec row;
  if (!crlCacheRow(db, kCrlCacheCrlClass, id, row)) {
    // Makes the next query look into the database again instead of waiting out the interval. When
    // only the delta is missing, refreshCrlEntry sets the time again.
    entry.loadTime = 0;
    return vyrc::kBaseCrlRequired;
  }
  if (row.Status == crl.crlNumber()) return 0;
  TVyXCrl fresh(kCrlCacheCrlClass);
  const uint32_t rc = readCachedCrl(entry, db, fresh, id);
  if (rc != 0) return rc;
  // Replaces the content but keeps the object, so entry.delta() and the caller's reference still
  // point at the same CRL.
  crl.set(fresh.get(true));
  return vyapi::kCrlReloaded;
}

std::string deltaIdOf(const std::string& caKeyId) {
  return TVyXCrl::getDeltaDBIDStr(TCString(caKeyId.c_str())).c_str();
}

// Fills a new entry in a fixed order: the full CRL, the CA certificate stored under the same
// identifier, the signature check that needs both, the delta, then the map. loadTime stays 0
// unless all of it succeeds. The answer is kCrlReloaded, not 0, when a delta was read.
uint32_t loadCrlEntry(TVyXCRLEntry& entry, HVyXDB db) {
  const std::string& id = entry.caKeyId();
  entry.loadTime = 0;
  uint32_t rc = loadObjectFromBase(db, &entry, id.c_str());
  if (rc != 0) {
    VY_HLogFmtText(rc, vlmTranslateString("Загрузка СОС, ID:%s из БД ЦР. %s!"), id.c_str(), vyMessageByCode(rc));
    // The same code reloadCrlIfChanged gives for a missing row, so a CA without a CRL answers
    // alike on first load and on refresh.
    return rc == vydb::kObjectMissing ? vyrc::kBaseCrlRequired : rc;
  }
  rc = loadObjectFromBase(db, &entry.caCertificate(), id.c_str());
  if (rc != 0) {
    VY_HLogFmtText(rc, vlmTranslateString("Загрузка сертификата издателя СОС \"%s\"из БД ЦР, ID:%s. %s!"),
                   entry.getCaption().c_str(), id.c_str(), vyMessageByCode(rc));
    return rc;
  }
  // The entry is itself the full CRL, so it is passed both as the holder of the CA certificate and
  // as the CRL to check.
  rc = verifyCachedCrl(entry, entry);
  if (rc == 0) rc = loadDeltaCrl(entry, db, deltaIdOf(id));
  if (rc >= vyrc::kErrorBase) return rc;
  entry.loadTime = crlCacheNow();
  entry.map().rebuild(entry);
  return rc;
}

uint32_t refreshCrlEntry(TVyXCRLEntry& entry, HVyXDB db) {
  const time_t now = crlCacheNow();
  // With loadTime 1000, a query at 1019 uses the entry as it is and one at 1020 looks into the
  // database. A clock set back to 990 also leads to a look, so a time in the future cannot keep an
  // entry unrefreshed.
  if (entry.loadTime != 0 && now >= entry.loadTime && now - entry.loadTime < vyapi::kCrlRefreshSeconds) return 0;
  const std::string& id = entry.caKeyId();
  uint32_t full = reloadCrlIfChanged(entry, db, entry, id);
  if (full >= vyrc::kErrorBase) return full;
  uint32_t delta = entry.delta() != nullptr ? reloadCrlIfChanged(entry, db, *entry.delta(), deltaIdOf(id))
                                            : loadDeltaCrl(entry, db, deltaIdOf(id));
  // reloadCrlIfChanged gives this code when the delta's row is gone. Reporting a reload instead
  // makes the map be rebuilt without the delta's entries.
  if (delta == vyrc::kBaseCrlRequired) {
    entry.setDelta(nullptr);  // the delta left the database
    delta = vyapi::kCrlReloaded;
  }
  if (delta >= vyrc::kErrorBase) return delta;
  // Must come before the map is rebuilt, because rebuild reaches the delta through the link in the
  // full CRL.
  if (full == vyapi::kCrlReloaded) entry.relinkDelta();
  entry.loadTime = crlCacheNow();
  if (full == vyapi::kCrlReloaded || delta == vyapi::kCrlReloaded) entry.map().rebuild(entry);
  return 0;
}

// SHA-256 over the whole certificate as hexadecimal text, or an empty text when there is no
// certificate or hashing fails. checkTrustedRoot refuses an empty root digest first, so a failure
// here cannot count as a match.
std::string certificateDigest(TVyX509& cert) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  X509* x = cert.get(false);
  if (x == nullptr || X509_digest(x, EVP_sha256(), md, &n) != 1) return {};
  return bin2hex(md, n);
}

// Whether the entry's CA certificate chains to root: it is the root, or each
// link up to the root, with issuers from the database, verifies (a bounded
// walk). Checked once per root.
uint32_t checkTrustedRoot(TVyXCRLEntry& entry, HVyXDB db, TVyX509* root) {
  const std::string digest = rootDigest(root);
  if (digest.empty()) return vyrc::kIssuerNotFound;
  // An earlier result can be reused because a refresh does not read the CA certificate again.
  if (entry.admittedUnder(digest)) return 0;
  std::unique_ptr<TVyX509> held;
  TVyX509* cert = &entry.caCertificate();
  for (int depth = 0; depth < TCXCertsChain::kDefaultMaxLength; ++depth) {
    // For a CA below an intermediate below the root, the match comes at depth 2, after two issuers
    // were read from the database and two signatures verified. The root itself is thus also read
    // from there, unless the CA certificate is the root.
    if (certificateDigest(*cert) == digest) {
      entry.trustedRoots.push_back(digest);
      return 0;
    }
    if (cert->isSelfIssued()) return vyrc::kIssuerNotFound;  // another root
    auto issuer = std::make_unique<TVyX509>();
    const TCString issuerId = cert->getIssuerKeyID().toHex(false);
    if (issuerId.isEmpty() || loadObjectFromBase(db, issuer.get(), issuerId.c_str()) != 0)
      return vyrc::kIssuerNotFound;
    const uint32_t rc = cert->x509verify(issuer.get());
    if (rc >= vyrc::kErrorBase) return rc;
    // held owns the certificate that cert points at, and this assignment frees the previous one.
    // It therefore waits until x509verify is done, and cert is pointed at the new one at once.
    held = std::move(issuer);
    cert = held.get();
  }
  return vyrc::kIssuerNotFound;
}

// A next update of 0 never counts as past, and a CRL is still current in the very second of its
// next update.
bool pastNextUpdate(const TVyXCrl& crl, time_t now) {
  const time_t next = crl.nextUpdate_t(false);
  return next != 0 && now > next;
}

uint32_t lookupSerial(TVyXCRLEntry& entry, const char* serial, VyXCrlStatus* status) {
  const time_t now = crlCacheNow();
  // Checked before the map, so an outdated full or delta CRL gives kCrlOutdated even for a serial
  // that is listed as revoked.
  if (pastNextUpdate(entry, now) || (entry.delta() != nullptr && pastNextUpdate(*entry.delta(), now)))
    return vyrc::kCrlOutdated;
  const TVyX509LibRevInfo* item = entry.map().find(canonicalSerialText(serial));
  // The map keeps the newest entry's reason, so a serial on hold in the full CRL and listed with
  // reason 8 in the delta counts as not revoked. status is left untouched in that case.
  if (item == nullptr || item->info.reason == kCrlCacheRemoveReason) return 0;
  if (status != nullptr) {
    status->Reason = item->info.reason;
    status->RevocationDate = static_cast<uint32_t>(item->info.revokeDate);
    status->InvalidityDate = static_cast<uint32_t>(item->info.invalidityDate);
    status->HoldCount = static_cast<uint32_t>(item->holdCount);
  }
  return vyrc::kCertificateStatusInvalid;
}

// The CA of the record: records flagged 0x8 name the record of their issuer.
uint32_t caKeyIdOfCertificate(HVyXDB db, const char* keyId, std::string& caKeyId, std::string& serial) {
  std::string id = keyId != nullptr ? keyId : "";
  // Reads the first record and follows at most 16 more, which ends the walk when records name each
  // other in a circle.
  for (int step = 0; step <= vyapi::kMaxIssuerRecordSteps; ++step) {
    TVyXObjectRec row;
    if (!crlCacheRow(db, kCrlCacheCertClass, id, row)) {
      VY_HLogFmtText(vyrc::kUnknownCertifier,
                     vlmTranslateString("Ошибка определения идентификатора ключей издателя сертификата с ID:%s"),
                     id.c_str());
      return vyrc::kUnknownCertifier;
    }
    // Only the first record is the certificate asked about; the later ones just lead to its CA.
    if (step == 0) serial = row.SerialNumber;
    if ((row.Flags & kCrlCacheIssuerFlag) == 0) {
      caKeyId = row.IssuerKeyID;
      return caKeyId.empty() ? vyrc::kUnknownCertifier : 0;
    }
    id = row.IssuerKeyID;
  }
  VY_HLogFmtText(vyrc::kUnknownCertifier,
                 vlmTranslateString("Ошибка определения идентификатора ключей издателя сертификата с ID:%s"),
                 keyId);
  return vyrc::kUnknownCertifier;
}

// The cached entry of the CA, refreshed, or a new one read from the
// database. A new entry joins the cache only when its CA certificate chains
// to root: a CA the check refuses is neither cached nor handed out. A cached
// entry passed that check for an earlier caller's root and stays.
uint32_t trustedCrlEntry(TVyXLibCrlList& list, HVyXDB db, TVyX509* root, const std::string& caKeyId,
                         TVyXCRLEntry** out) {
  *out = list.find(caKeyId);
  if (*out != nullptr) {
    const uint32_t rc = refreshCrlEntry(**out, db);
    return rc >= vyrc::kErrorBase ? rc : checkTrustedRoot(**out, db, root);
  }
  auto entry = std::make_unique<TVyXCRLEntry>(caKeyId);
  uint32_t rc = loadCrlEntry(*entry, db);
  if (rc >= vyrc::kErrorBase) return rc;
  rc = checkTrustedRoot(*entry, db, root);
  if (rc >= vyrc::kErrorBase) return rc;
  *out = entry.get();
  // Moving the pointer does not move the entry, so *out stays valid here and when the vector grows
  // later.
  list.entries.push_back(std::move(entry));
  return rc;
}

uint32_t statusFromCache(TVyXLibCrlList& list, HVyXDB db, TVyX509* root, const std::string& caKeyId,
                         const char* serial, VyXCrlStatus* status) {
  TVyXCRLEntry* entry = nullptr;
  const uint32_t rc = trustedCrlEntry(list, db, root, caKeyId, &entry);
  if (rc >= vyrc::kErrorBase) return rc;
  if (entry == nullptr) return vyrc::kUnknownCertifier;
  return lookupSerial(*entry, serial, status);
}

}  // namespace

void setCrlCacheClock(TVyXCrlClock clock) { crlCacheClock.store(clock); }

TVyXCRLEntry::TVyXCRLEntry(const std::string& caKeyId) : TVyXCrl(kCrlCacheCrlClass), caKeyId_(caKeyId) {}

// The base class outlives delta_ during destruction, so the link is removed here before the delta
// is freed.
TVyXCRLEntry::~TVyXCRLEntry() {
  map_.clear();
  assignDeltaCrl(nullptr);
  loadTime = 0;
}

// The cache's lock serialises every use of an entry, so the link changes
// under no CRL lock (a locker must not outlive the delta it locked).
void TVyXCRLEntry::setDelta(std::unique_ptr<TVyXCrl> delta) {
  // Unlinked first because the next line frees the old delta, which the full CRL must not still
  // point at. A null delta leaves the CRL without one.
  assignDeltaCrl(nullptr);
  delta_ = std::move(delta);
  assignDeltaCrl(delta_.get());
}

void TVyXCRLEntry::relinkDelta() {
  assignDeltaCrl(delta_.get());
}

bool TVyXCRLEntry::admittedUnder(const std::string& rootDigest) const {
  if (rootDigest.empty()) return false;
  for (const std::string& known : trustedRoots)
    if (known == rootDigest) return true;
  return false;
}

std::string rootDigest(TVyX509* root) {
  return root == nullptr || root->empty() ? std::string() : certificateDigest(*root);
}

// Takes no lock: the caller holds crlCacheLock and uses the entry only while holding it, since
// clear() frees the entries.
TVyXCRLEntry* TVyXLibCrlList::find(const std::string& caKeyId) const {
  for (const auto& entry : entries)
    if (strcasecmp(entry->caKeyId().c_str(), caKeyId.c_str()) == 0) return entry.get();
  return nullptr;
}

void TVyXLibCrlList::clear() {
  // The mutex is not recursive, so a thread already holding crlCacheLock must not call this.
  std::lock_guard<std::mutex> hold(crlCacheLock);
  entries.clear();
}

TVyXLibCrlList& crlCacheList() {
  static TVyXLibCrlList* list = new TVyXLibCrlList;  // status queries may come up to process exit
  return *list;
}

uint32_t checkCertificate(TVyXLibCrlList& list, HVyXDB db, TVyX509* root, const char* keyId, VyXCrlStatus* status) {
  std::lock_guard<std::mutex> hold(list.crlCacheLock);
  std::string caKeyId, serial;
  const uint32_t rc = caKeyIdOfCertificate(db, keyId, caKeyId, serial);
  if (rc != 0) return rc;
  return statusFromCache(list, db, root, caKeyId, serial.c_str(), status);
}

uint32_t checkRecord(TVyXLibCrlList& list, HVyXDB db, TVyX509* root, const TVyXObjectRec& rec, VyXCrlStatus* status) {
  std::lock_guard<std::mutex> hold(list.crlCacheLock);
  // IssuerKeyID is used as the CA's identifier as it stands; unlike checkCertificate, no
  // certificate record is read and flag 0x8 is not followed.
  if (rec.IssuerKeyID[0] == 0) return vyrc::kUnknownCertifier;
  return statusFromCache(list, db, root, rec.IssuerKeyID, rec.SerialNumber, status);
}
