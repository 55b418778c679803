/*
 * Carries out the work on one database row: formatting its dates, changing its revocation state,
 * reading and writing fields by bit, and testing it against a pattern. UsedFields ties the parts
 * together, since the bits set there decide which pattern fields matchFields compares. A pattern
 * is first put into shape by removeDumbMasks and toUpperCase, which rewrite its texts in place.
 * matchObject fills the row from an object and then takes the same matchFields path.
 */
#include "api/db/db_descriptor.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>

#include "core/objects/pki_base.h"
#include "rtl/textutil.h"
#include "rtl/timeutil.h"

namespace {

constexpr int32_t kRevoked = 0x2005;
constexpr int32_t kActive = 0x2002;
constexpr uint32_t kNotDeliveredFlag = 0x800;

// Text fields whose "*" alone matches everything (bits 0-13 and these).
constexpr uint64_t kDumbMaskFields = 0x3FFF | TVyX509ObjInfo::fAlgorithmID | TVyX509ObjInfo::fExternalUserID |
                                     TVyX509ObjInfo::fEDRPOUCode | TVyX509ObjInfo::fDRFOUCode |
                                     TVyX509ObjInfo::fPSPNumber | TVyX509ObjInfo::fTokenSerial |
                                     TVyX509ObjInfo::fLockPassword | TVyX509ObjInfo::fCardID |
                                     TVyX509ObjInfo::fTitle | TVyX509ObjInfo::fStateOrProv |
                                     TVyX509ObjInfo::fLocality | TVyX509ObjInfo::fAddress;

}  // namespace

TVyXDBDescriptor::TVyXDBDescriptor() { RecordSize = kDBRecordSize; }

TVyXDBDescriptor::TVyXDBDescriptor(int objectClass) : TVyXDBDescriptor() { ObjectClass = objectClass; }

TVyXDBDescriptor::TVyXDBDescriptor(const TVyXDBDescriptor& source, bool withStatus)
    : TVyXDBDescriptor(source.ObjectClass) {
  setSubjectKeyID(source.SubjectKeyID());
  if (withStatus) setStatus(source.Status());
}

// The const_cast is needed because copyFrom takes a non-const reference. deleted_ is not carried
// over, so a copy starts with it false.
TVyXDBDescriptor::TVyXDBDescriptor(const TVyXDBDescriptor& source) : TVyXDBDescriptor() {
  TVyX509ObjInfo::copyFrom(const_cast<TVyXDBDescriptor&>(source), false);
}

TVyXDBDescriptor::~TVyXDBDescriptor() {
  ObjectClass = 0;
  RecordSize = 0;
  deleted_ = true;
}

TCString TVyXDBDescriptor::strDateTime(int64_t time, bool withTime) {
  if (time == 0) return "-";
  return withTime ? gm_dateTimeStr(static_cast<time_t>(time)) : gm_dateStr(static_cast<time_t>(time));
}

// Status, reason and date change together. The refusing branches return before a setter runs, so a
// false result leaves the record as it was.
bool TVyXDBDescriptor::doRevoke(int reason, int64_t localTime) {
  const int64_t gmt = localToGM(static_cast<time_t>(localTime));
  int32_t status = Status();
  if ((reason >= 0 && reason <= 5) || reason == 9) {
    // Repeating a revocation with the same reason keeps the first date; another reason overwrites
    // both reason and date.
    if (status == kRevoked && RevokeReason() == reason) return false;
    // Assigning the whole code also drops a hold that was set.
    status = kRevoked;
    setRevokationDate(gmt);
    setRevokeReason(reason);
  } else if (reason == 6) {
    if ((status & kHoldStatus) != 0) return false;
    // The hold is one bit added to the code, so the code beneath survives for a later release.
    // RevokeReason is left alone.
    status |= kHoldStatus;
    setRevokationDate(gmt);
  } else if (reason == 8 || reason == -1) {
    // A held record gets back the code it had before the hold. One that is not held becomes
    // kActive, a revoked one included.
    status = (status & kHoldStatus) != 0 ? (status & ~kHoldStatus) : kActive;
    setRevokeReason(-1);
    setRevokationDate(0);
  } else {
    return false;
  }
  setStatus(status);
  return true;
}

bool TVyXDBDescriptor::isNoDelivered(const char* address) const {
  // A row counts as undelivered when the flag is set or when it has no IssuerEMail to deliver to.
  const bool undelivered = (Flags() & kNotDeliveredFlag) != 0 || *IssuerEMail() == 0;
  if (address == nullptr || *address == 0) return undelivered;
  // The address is not empty here, so a row without an IssuerEMail cannot match it; in effect the
  // flag must be set and the addresses equal.
  return undelivered && strCompareIC(IssuerEMail(), address) == 0;
}

TCString TVyXDBDescriptor::getStrValue(uint64_t bit) const {
  if (isTextField(bit)) return getStrCharValue(bit);
  if (*fieldName(bit) == 0) return "";
  // Signed fields read as unsigned 32-bit; dates as the whole value.
  const int64_t v = getNumValue(bit);
  const bool isDate = (bit & (fNotBeforeDate | fNotAfterDate | fRevokationDate | fRegistrationDate)) != 0;
  TCString out;
  // A RevokeReason of -1 comes out as 4294967295, while the four dates keep their full 64 bits.
  out.printf("%llu", isDate ? static_cast<unsigned long long>(v) : static_cast<unsigned long long>(static_cast<uint32_t>(v)));
  return out;
}

bool TVyXDBDescriptor::setStrFlgValue(const char* text, uint64_t bit) {
  if (*fieldName(bit) == 0) return false;
  if (isTextField(bit)) {
    setStrValue(bit, text);
  } else {
    // Decimal; a text that is not decimal is tried as hexadecimal.
    const char* t = text == nullptr ? "" : text;
    char* end = nullptr;
    unsigned long long v = strtoull(t, &end, 10);
    // "1F" stops the decimal reading at F and becomes 31, but "10" stays ten. An empty text is
    // fully consumed by the first reading and gives 0.
    if (*end != 0) v = strtoull(t, nullptr, 16);
    setValueFromText(bit, std::to_string(v).c_str());
  }
  UsedFields |= bit;
  return true;
}

// One value goes into each listed field whose bit is in the mask; other bits are ignored. The
// non-date fields take its low 32 bits.
void TVyXDBDescriptor::setLongFlgValue(int64_t value, uint64_t mask) {
  for (uint64_t b : {fNotBeforeDate, fNotAfterDate, fRevokationDate, fRegistrationDate})
    if ((mask & b & 0xFFFFFFFFu) != 0) setUI64Value(b, value);
  if ((mask & fRevokeReason) != 0) setRevokeReason(static_cast<int32_t>(value));
  if ((mask & fObjectPofileID) != 0) setObjectPofileID(static_cast<int32_t>(value));
  if ((mask & fFlags) != 0) setFlags(static_cast<uint32_t>(value));
  if ((mask & fStatus) != 0) setStatus(static_cast<int32_t>(value));
}

void TVyXDBDescriptor::removeDumbMasks() {
  for (int i = 0; i < kFieldCount; ++i) {
    const uint64_t bit = uint64_t(1) << i;
    if ((kDumbMaskFields & bit) == 0) continue;
    TCString t = getStrCharValue(bit);
    // Trimming works on a copy, so " * " counts as a lone star while other texts keep their
    // spaces.
    t.trim();
    if (t == "*") setStrValue(bit, "");
  }
  // This comes after the loop, which has to see a lone "*" before a star is appended. Each further
  // call appends another one.
  if ((UsedFields & fStateOrProv) != 0) setStateOrProv((TCString(StateOrProv()) + "*").c_str());
  for (uint64_t bit : {fSubjectKeyID, fIssuerKeyID, fSerialNumber, fIssuerSerialNumber}) {
    const char* t = getStrCharValue(bit);
    if (strchr(t, ':') == nullptr) continue;
    TCString s = t;
    // "AB:CD:01" becomes "ABCD01*". A second call finds no colon and changes nothing.
    s.removeChars(":");
    s += "*";
    setStrValue(bit, s.c_str());
  }
}

void TVyXDBDescriptor::toUpperCase() {
  for (int i = 0; i < kFieldCount; ++i) {
    const uint64_t bit = uint64_t(1) << i;
    if (!isTextField(bit) || bit == fAlgorithmID || bit == fUnzr || bit == fTelephoneNumber) continue;
    const uint64_t used = UsedFields & bit;
    setStrValue(bit, TCString(getStrCharValue(bit)).upper().c_str());
    // Puts the field's bit back as it was, so changing case neither adds a field to the pattern
    // nor removes one, whatever setStrValue does to UsedFields.
    UsedFields = (UsedFields & ~bit) | used;
  }
}

bool TVyXDBDescriptor::matchFields(const TVyX509ObjInfo& pattern, bool ignoreCase, uint64_t skipFields) const {
  // Fields the pattern does not use are left out, so a pattern with no bits set matches every row.
  const uint64_t m = pattern.UsedFields & ~skipFields;
  // The row may have more flags than the pattern asks for: 0x800 matches a row with 0x801.
  if ((m & fFlags) != 0 && (Flags() & pattern.Flags()) != pattern.Flags()) return false;
  for (uint64_t b : {fStatus, fRevokeReason, fObjectPofileID})
    if ((m & b) != 0 && getNumValue(b) != pattern.getNumValue(b)) return false;
  auto masked = [&](uint64_t b) {
    if ((m & b) == 0) return true;
    return ignoreCase ? containsMaskIC(getStrCharValue(b), pattern.getStrCharValue(b))
                      : containsMask(getStrCharValue(b), pattern.getStrCharValue(b));
  };
  if (!masked(fExternalUserID)) return false;
  for (int i = 0; i <= 13; ++i)
    if (!masked(uint64_t(1) << i)) return false;
  for (uint64_t b : {fNotBeforeDate, fNotAfterDate, fRevokationDate, fRegistrationDate})
    if ((m & b) != 0 && getNumValue(b) != pattern.getNumValue(b)) return false;
  for (uint64_t b : {fAlgorithmID, fEDRPOUCode, fDRFOUCode, fPSPNumber, fTokenSerial})
    if (!masked(b)) return false;
  return true;
}

// Overwrites this row before comparing, so its former contents are gone even when the answer is
// false.
bool TVyXDBDescriptor::matchObject(TVyX509Base* object, const TVyX509ObjInfo& pattern, bool ignoreCase) {
  if (object == nullptr) return false;
  assignObject(object, static_cast<int64_t>(today(false)), object->getDefStatus(), 0, nullptr);
  return matchFields(pattern, ignoreCase);
}

int countBits(uint32_t value, uint32_t from, uint32_t to) {
  if (from == 0) return 0;
  int n = 0;
  // The 64-bit counter lets the step after bit 31 grow to 0x100000000 and end the loop; in 32 bits
  // it would become 0 and loop forever. For value 0xB, from 1 and to 8, the bits 1, 2 and 8 give
  // 3.
  for (uint64_t b = from; b <= to && b <= 0x80000000u; b <<= 1)
    if ((value & b) == b) ++n;
  return n;
}
