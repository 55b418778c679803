/*
 * Turns the revocation entries of a base CRL and its delta into a vector of records sorted by
 * serial key, and answers lookups from it. update() builds the records through assign() for the
 * first CRL and afterwards feeds the entries beyond lastNumRevoked_ to updateDowm(). Dates are not
 * in the records: they are read from the CRL through the record's sequence number, so the CRL must
 * stay alive while the map refers to it. Where both locks are needed, the map's is taken before
 * the pair's.
 */
#include "core/crl/crl_map.h"

#include <algorithm>

#include "core/common/core_translate.h"
#include "core/common/result_codes.h"
#include "core/common/shared_texts.h"
#include "core/crl/crl_object.h"
#include "core/crl/revoke_info.h"
#include "core/crl/x509_rev.h"
#include "rtl/log.h"
#include "rtl/timeutil.h"

namespace {

constexpr char kPositive = '+';
constexpr char kNegative = '-';
// Serial texts of up to this many digits are read as 64-bit values.
constexpr int kMaxShortSerialDigits = 16;

// Leading zeros are stripped so that equal values give equal keys: octets 00 8F and 8F both become
// '+' 8F. Zero ends up with no magnitude and takes '+' whatever sign was passed.
TVyXSerialKey keyOf(char sign, const unsigned char* magnitude, int length) {
  while (length > 0 && *magnitude == 0) {
    ++magnitude;
    --length;
  }
  TVyXSerialKey key(1, length == 0 ? kPositive : sign);
  key.append(reinterpret_cast<const char*>(magnitude), static_cast<size_t>(length));
  return key;
}

// Keys compare byte by byte, not by value: 2 ('+' 02) sorts after 256 ('+' 01 00). That is enough
// as long as sorting, inserting and searching share this one order.
bool keyLess(const TVyCRLMapEntry& a, const TVyCRLMapEntry& b) { return a.key < b.key; }

// Key order, and list order for the entries of one serial.
bool sortLess(const TVyCRLMapEntry& a, const TVyCRLMapEntry& b) {
  return a.key != b.key ? a.key < b.key : a.sequence < b.sequence;
}

}  // namespace

TVyXSerialKey mapSerialNmber(const ASN1_INTEGER* serial) {
  if (serial == nullptr) return {};
  return keyOf(ASN1_STRING_type(serial) == V_ASN1_NEG_INTEGER ? kNegative : kPositive, ASN1_STRING_get0_data(serial),
               ASN1_STRING_length(serial));
}

TVyXSerialKey mapSerialNmber(uint64_t value) {
  unsigned char bytes[8];
  // Most significant byte first, as in ASN1_INTEGER data, so 0x1A2B gives the same key by either
  // overload: '+' 1A 2B.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * (7 - i)));
  return keyOf(kPositive, bytes, 8);
}

TCString serialKeyText(const TVyXSerialKey& key) {
  if (key.empty()) return {};
  TCString out(key[0] == kNegative ? "-" : "");
  if (key.size() == 1) return out + "0";
  return out + TCString().assignBuffer(key.data() + 1, static_cast<int>(key.size() - 1));
}

void TVyCRLMapEntry::clear() {
  key.clear();
  reason = 0;
  sequence = -1;
}

void TVyCRLMapEntry::set(const X509_REVOKED* e, int seq) {
  clear();
  if (e == nullptr) return;
  key = mapSerialNmber(X509_REVOKED_get0_serialNumber(e));
  const int r = getRevRevokeReason(e);
  // A negative reason is stored as 0, so a record built from an entry does not carry
  // kCrlReasonNone, the mark of an unlisted serial.
  reason = r < 0 ? 0 : r;
  sequence = seq;
}

const char* TVyCRLMapEntry::getRevokedReason() const { return ::getRevokedReason(reason); }

void TVyX509RevInfo::clear() {
  TVyCRLMapEntry::clear();
  revokeDate = 0;
  invalidityDate = 0;
}

void TVyX509RevInfo::set(const X509_REVOKED* e, int seq) {
  clear();
  if (e == nullptr) return;
  TVyCRLMapEntry::set(e, seq);
  revokeDate = static_cast<int32_t>(getRevokationDate(e, true));
  invalidityDate = static_cast<int32_t>(getInvalidityDate(e, true));
}

void TVyX509RevInfo::set(const TVyX509Rev* r) { set(r == nullptr ? nullptr : r->get(false)); }

time_t TVyX509RevInfo::gm_time() const { return empty() ? 0 : localToGM(revokeDate); }

void TVyX509RevInfo::toGMT() {
  // 0 stands for a missing date and stays 0. Each call converts again, so a record should pass
  // through here once.
  if (revokeDate != 0) revokeDate = static_cast<int32_t>(localToGM(revokeDate));
  if (invalidityDate != 0) invalidityDate = static_cast<int32_t>(localToGM(invalidityDate));
}

bool TVyX509RevInfo::isCompartibleReasons(const TVyX509RevInfo& wanted, TCString* message, const char* owner) const {
  if (owner == nullptr) owner = "";
  // The serial is not listed: getLastReason() leaves this reason after a failed lookup. A
  // revocation or a hold may come first, but there is nothing to reinstate.
  if (reason == kCrlReasonNone) {
    if (wanted.reason != kCrlReasonNone && wanted.reason != kCrlReasonRemove) return true;
    if (message != nullptr)
      message->printf(vyxTr("Cертификат ключей владельца \"%s\" не был заблокирован и не может быть возобновлен!"),
                      owner);
    return false;
  }
  if (isCompartibleCrlReasons(wanted.reason, reason)) {
    // A reinstatement must not predate the hold it ends: with a hold dated 1000, one dated 999 is
    // refused and one dated 1000 passes.
    if (!(wanted.reason == kCrlReasonRemove && reason == kCrlReasonHold && wanted.revokeDate < revokeDate)) return true;
    if (message != nullptr)
      message->printf(vyxTr("Дата возобновленя действия %s сертификата ключей владельца \"%s\", S/N:%s, не может "
                            "быть меньшей, содержащйся в СОС: %s!"),
                      gm_dateTimeStr(wanted.revokeDate, false).c_str(), owner, serialKeyText(key).c_str(),
                      gm_dateTimeStr(revokeDate, false).c_str());
    return false;
  }
  if (message != nullptr)
    message->printf(vyxTr("Код причины \"%s\" для сертификата ключей владельца \"%s\", S/N:%s, не совместим с "
                          "содержащимся в СОС: \"%s\"!"),
                    ::getRevokedReason(wanted.reason), owner, serialKeyText(key).c_str(), ::getRevokedReason(reason));
  return false;
}

// crl_ stays set, so the next update() refills the map through updateDowm() from entry 0, not
// through assign().
void TVyXCrlMap::clean() {
  TCCSLocker hold(lock_);
  records_.clear();
  lastNumRevoked_ = 0;
  crlNumber_ = 0;
  lastUpdate_ = 0;
  nextUpdate_ = 0;
}

int TVyXCrlMap::count() {
  TCCSLocker hold(lock_);
  return static_cast<int>(records_.size());
}

void TVyXCrlMap::takeNumbers(const TVyXCrl& crl) {
  crlNumber_ = crl.absCrlNumber();
  lastUpdate_ = crl.lastUpdate_t(true);
  nextUpdate_ = crl.nextUpdate_t(true);
}

unsigned TVyXCrlMap::update(const TVyXCrl& crl) {
  if (crl.isDelta()) {
    csLogFmtText(vyrc::kBaseCrlRequired, "TVyXCrlMap::update requied base crl reference!");
    return vyrc::kBaseCrlRequired;
  }
  if (crl_ == nullptr) assign(crl);
  // With 100 entries processed and 103 now in the pair, entries 100 to 102 are added.
  if (lastNumRevoked_ < crl.totalRev()) updateDowm(crl, lastNumRevoked_);
  takeNumbers(crl);
  return 0;
}

// Sorts all entries once by serial and list order; of the entries of one
// serial the latest stays, and with packing a serial whose latest entry
// reinstates it is dropped.
void TVyXCrlMap::assign(const TVyXCrl& crl) {
  TCCSLocker hold(lock_);
  TVyXCrlLocker holdCrl(crl, true);
  records_.clear();
  lastNumRevoked_ = 0;
  const int total = crl.totalRev();
  std::vector<TVyCRLMapEntry> all;
  all.reserve(static_cast<size_t>(total));
  for (int i = 0; i < total; ++i) all.emplace_back(crl.at(i), crl.sequenceAt(i));
  std::sort(all.begin(), all.end(), sortLess);
  records_.reserve(all.size());
  for (size_t first = 0; first < all.size();) {
    size_t end = first + 1;
    while (end < all.size() && all[end].key == all[first].key) ++end;
    const int32_t latest = all[end - 1].sequence;
    // For a serial held at sequence 5 and reinstated at 9, latest is 9 and replaced is true:
    // packing drops the serial, otherwise entry 9 stays. A serial whose only entry is a
    // reinstatement is kept even with packing.
    const bool replaced = all[first].sequence != latest;
    for (size_t k = first; k < end; ++k) {
      if (all[k].sequence != latest) continue;
      if (replaced && pack_ && all[k].reason == kCrlReasonRemove) continue;
      records_.push_back(std::move(all[k]));
    }
    first = end;
  }
  lastNumRevoked_ = total;
  crl_ = &crl;
  takeNumbers(crl);
}

void TVyXCrlMap::updateDowm(const TVyXCrl& crl, int from) {
  TCCSLocker hold(lock_);
  TVyXCrlLocker holdCrl(crl, true);
  const int total = crl.totalRev();
  for (int a = from < 0 ? 0 : from; a < total; ++a) {
    const X509_REVOKED* e = crl.at(a);
    if (e == nullptr) break;
    TVyCRLMapEntry entry(e, crl.sequenceAt(a));
    auto it = find(entry.key);
    if (it == records_.end()) {
      // Inserting at lower_bound keeps records_ sorted, which find() depends on. std::move is only
      // a cast, so the search still reads the key from entry.
      records_.insert(std::lower_bound(records_.begin(), records_.end(), entry, keyLess), std::move(entry));
    } else if (pack_ && getRevRevokeReason(e) == kCrlReasonRemove && it->reason == kCrlReasonHold) {
      records_.erase(it);
    } else {
      *it = std::move(entry);
    }
  }
  lastNumRevoked_ = total;
}

std::vector<TVyCRLMapEntry>::iterator TVyXCrlMap::find(const TVyXSerialKey& key) {
  TVyCRLMapEntry probe;
  probe.key = key;
  auto it = std::lower_bound(records_.begin(), records_.end(), probe, keyLess);
  return it != records_.end() && it->key == key ? it : records_.end();
}

bool TVyXCrlMap::bySerial(const TVyXSerialKey& key, TVyCRLMapEntry* out) {
  TCCSLocker hold(lock_);
  auto it = find(key);
  if (it == records_.end()) return false;
  // Copied out because, once the lock is released, an insert or erase may move or destroy the
  // record in the vector.
  if (out != nullptr) *out = *it;
  return true;
}

int TVyXCrlMap::getLastReason(const TVyXSerialKey& key, TVyX509RevInfo* info) {
  TVyCRLMapEntry record;
  if (!bySerial(key, &record)) {
    if (info != nullptr) info->reason = kCrlReasonNone;
    return kCrlReasonNone;
  }
  // The entry is read under the pair's lock: another thread may be adding entries.
  if (info != nullptr && crl_ != nullptr) {
    // The sequence number serves as an index into the pair: with 100 base entries, 102 is the
    // delta's entry 2.
    TVyXCrlLocker hold(*crl_, true);
    info->set(crl_->at(record.sequence), record.sequence);
  } else if (info != nullptr) {
    info->clear();
  }
  return record.reason;
}

int TVyXCrlMap::getLastReason(const TCString& serial, TVyX509RevInfo* info) {
  // 16 hexadecimal digits are 64 bits, all that a uint64_t holds; longer texts go through an ASN.1
  // integer. Both ways end in the same key form.
  if (serial.length() > kMaxShortSerialDigits) {
    TCASN1Integer value;
    if (!value.fromHex(serial.c_str())) return -2;
    return getLastReason(value, info);
  }
  uint64_t value = 0;
  if (!serial.asUInt64(value, 16)) return -2;
  return getLastReason(mapSerialNmber(value), info);
}

time_t TVyXCrlMap::revoke_time(const TVyCRLMapEntry& e) const {
  if (crl_ == nullptr) return 0;
  TVyXCrlLocker hold(*crl_, true);
  return getRevokationDate(crl_->at(e.sequence), true);
}
