// Revocation status queries of a CRL and its delta: the latest reason listed
// for a serial, whether a new reason may follow it, and the records of the
// latest state of every serial.
#include <vector>

#include "core/crl/crl_object.h"
#include "core/crl/revoke_info.h"

// Answers what a CRL says about a serial, where one serial may be listed several times and the
// later entry counts. getCurrentReason() asks the delta first and falls back to this CRL's serial
// index, taking the last position: listed at 2 and 9, entry 9 answers. isCompartibleReasons()
// builds on that answer. The vector queries walk the entries themselves, some over this CRL alone
// and some over the pair. Queries that use the index sync it under the lock first.
int TVyXCrl::getCurrentReason(const TCASN1Integer& serial, TCRevokeInfo* info) const {
  // The delta is newer than its base; it is asked before this CRL is locked.
  if (delta_ != nullptr) {
    const int r = delta_->getCurrentReason(serial, info);
    if (r != kCrlReasonNone) return r;
  }
  const ASN1_INTEGER* wanted = serial.peek();
  if (wanted == nullptr) return kCrlReasonNone;
  TVyXCrlLocker hold(*this, true);
  index_.sync(crl_);
  const std::vector<int> positions = index_.positionsOf(wanted);
  if (positions.empty()) return kCrlReasonNone;
  const X509_REVOKED* e = revoked_at(positions.back());
  if (info != nullptr) info->set(e);
  return getRevRevokeReason(e);
}

bool TVyXCrl::isCompartibleReasons(const TCASN1Integer& serial, int newReason, int* current) const {
  const int c = getCurrentReason(serial, nullptr);
  if (current != nullptr) *current = c;
  return isCompartibleCrlReasons(newReason, c);
}

int TVyXCrl::getLastReasonsVector(TCRevokeVector& v) const {
  TVyXCrlLocker hold(*this, true);
  // Walks backwards, so the first record met for a serial is its latest and older ones are
  // skipped. The delta's entries are not read.
  for (int i = numRev() - 1; i >= 0; --i) {
    const TCRevokeInfo r(revoked_at(i));
    if (v.find(r.serial) == nullptr) v.insert(&r);
  }
  return v.count();
}

int TVyXCrl::getRevokesInfo(TCRevokeVector& v, TCStringList& ids, int from) const {
  TVyXCrlLocker hold(*this, true);
  const int total = totalRev();
  if (from < 0) from = 0;
  // Room for the worst case, in which no serial repeats: 3 records held, 10 entries and from 6
  // give a limit of 7.
  if (v.count() + total - from > 0) v.setLimit(v.count() + total - from);
  for (int i = from; i < total; ++i) {
    const X509_REVOKED* e = at(i);
    if (e == nullptr) break;
    const TCRevokeInfo r(e);
    v.putLatest(r);
    ids.add(r.recordId);
  }
  return v.count();
}

int TVyXCrl::getRevokesInfo_date(TCRevokeVector& v, long since) const {
  TVyXCrlLocker hold(*this, true);
  for (int i = totalRev() - 1; i >= 0; --i) {
    const X509_REVOKED* e = at(i);
    if (e == nullptr) break;
    const TCRevokeInfo r(e);
    // Stops instead of skipping, which relies on entries being in date order. With dates 100, 200,
    // 300 and since 200, the last two are taken.
    if (r.revokeDate < since) break;
    if (v.find(r.serial) == nullptr) v.insert(&r);
  }
  return v.count();
}

bool TVyXCrl::findRevoked(const TCASN1Integer& serial, TVyX509Rev& out, int reason) const {
  const ASN1_INTEGER* wanted = serial.peek();
  if (wanted == nullptr) return false;
  TVyXCrlLocker hold(*this, false);
  index_.sync(crl_);
  // Takes the first match, not the latest as getCurrentReason() does; reason 0 accepts whatever
  // reason the entry has.
  for (int i : index_.positionsOf(wanted)) {
    const X509_REVOKED* e = revoked_at(i);
    if (reason != 0 && getRevRevokeReason(e) != reason) continue;
    out.set(e, true);
    return true;
  }
  return false;
}

TVyX509Rev TVyXCrl::getRev(int i) const {
  TVyXCrlLocker hold(*this, true);
  // The index counts this CRL's own entries, not the pair's; one out of range gives a
  // default-constructed entry.
  if (i < 0 || i >= numRev()) return TVyX509Rev();
  return TVyX509Rev(revoked_at(i));
}
