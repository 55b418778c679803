/*
 * Turns CRL entries into fixed-size records and keeps them in a vector sorted by serial text. Both
 * set and simpleSet zero the record and then go through fillCommon, which reads the entry with the
 * free functions of x509_rev; set adds the record identifier. Lookups build a key record with the
 * same setSerial, so stored and sought serials are cut alike and compare as plain C strings.
 */
#include "core/crl/revoke_info.h"

#include <cstring>

#include "core/crl/x509_rev.h"
#include "rtl/TCString.h"

namespace {

int compareSerials(const void* a, const void* b) {
  return strcmp(static_cast<const TCRevokeInfo*>(a)->serial, static_cast<const TCRevokeInfo*>(b)->serial);
}

void fillCommon(TCRevokeInfo& r, const X509_REVOKED* e, bool local) {
  const ASN1_INTEGER* s = X509_REVOKED_get0_serialNumber(e);
  r.setSerial(TCString().assignBuffer(ASN1_STRING_get0_data(s), ASN1_STRING_length(s)).c_str());
  const int reason = getRevRevokeReason(e);
  // A missing reason code reads as -1 and is stored as 0, which leaves -1 free to mean "serial not
  // held" in getLastReason.
  r.reason = reason < 0 ? 0 : reason;
  r.revokeDate = static_cast<int32_t>(getRevokationDate(e, local));
  r.invalidityDate = static_cast<int32_t>(getInvalidityDate(e, local));
}

}  // namespace

void TCRevokeInfo::clear() { memset(this, 0, sizeof *this); }

void TCRevokeInfo::setSerial(const char* text) {
  memset(serial, 0, sizeof serial);
  // The copy stops at 40 characters of a 41-byte field, so the last zero from the memset stays as
  // terminator. Null text gives an empty serial.
  if (text != nullptr) strncpy(serial, text, kSerialChars);
}

void TCRevokeInfo::set(const X509_REVOKED* e) {
  clear();
  if (e == nullptr) return;
  fillCommon(*this, e, true);
  TCString id;
  id.assign(static_cast<unsigned long long>(getRevRecID(e)), 16);
  id.upper();
  // A 64-bit value has at most 16 hexadecimal digits, so the identifier fits and the zeros from
  // clear() end it.
  strncpy(recordId, id.c_str(), kIdChars - 1);
}

void TCRevokeInfo::set(const TVyX509Rev* r) { set(r == nullptr ? nullptr : r->get(false)); }

void TCRevokeInfo::simpleSet(const X509_REVOKED* e, bool local) {
  clear();
  if (e != nullptr) fillCommon(*this, e, local);
}

TCRevokeVector::TCRevokeVector(int limit) : TCSortedVector(sizeof(TCRevokeInfo), limit, 256, compareSerials, false) {}

TCRevokeInfo* TCRevokeVector::find(const char* serial) const {
  TCRevokeInfo key;
  key.setSerial(serial);
  return static_cast<TCRevokeInfo*>(TCSortedVector::find(&key));
}

int TCRevokeVector::getLastReason(const char* serial) const {
  const TCRevokeInfo* r = find(serial);
  return r == nullptr ? kCrlReasonNone : r->reason;
}

void TCRevokeVector::putLatest(const TCRevokeInfo& r) {
  int index = 0;
  if (search(&r, index))
    put(index, &r);
  else
    insert(&r);
}

// Only reasons outside the first case group can be followed by another one: 6 then 8 gives true, 1
// then 6 gives false, and -1 then 8 gives false because an unlisted serial has nothing to lift.
bool isCompartibleCrlReasons(int newReason, int current) {
  if (newReason == current) return false;
  switch (current) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 9:
      return false;
    case kCrlReasonNone:
    case kCrlReasonRemove:
      return newReason != kCrlReasonRemove;
    default:
      return true;
  }
}
