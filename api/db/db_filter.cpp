/*
 * Applies a filter in two ways that have to agree: as an in-memory test of a row and as the text
 * of an SQL condition. Date limits sit in bounds_ with their in-force flags in exFlags_, and a
 * status set shares the Status field with plain codes. Both ways draw on statusCodes and
 * upperBoundValue, so a change there reaches both. prepare builds the SQL text and then rewrites
 * the pattern in place; building it takes fStatus out of UsedFields, after which matchRecFields no
 * longer tests a status set.
 */
#include "api/db/db_filter.h"

#include "rtl/timeutil.h"

namespace {

constexpr int32_t kRequestClasses[] = {3, 8, 9};

// Set bits 16-29 and their codes; bit 25 depends on the class.
int32_t codeOfBit(int bitIndex, bool request) {
  // Bit 16 gives 0x1001 and bit 24 gives 0x1009; for a request, bit 25 carries the run on to
  // 0x100A.
  if (bitIndex >= 16 && bitIndex <= 24) return 0x1001 + (bitIndex - 16);
  switch (bitIndex) {
    case 25: return request ? 0x100A : 0x2001;
    case 26: return 0x2002;
    case 27: return 0x2005;
    case 28: return 0x2006;
    case 29: return 0x2007;
    default: return 0;
  }
}

// Searches codeOfBit instead of keeping a second table, so the two directions cannot drift apart.
// An unknown code, 0 included, gives -1.
int bitOfCode(int32_t code, bool request) {
  for (int i = 16; i <= 29; ++i)
    if (codeOfBit(i, request) == code) return i;
  return -1;
}

constexpr const char* kBoundNames[] = {"NotBeforeDateFrom",    "NotBeforeDateTo",     "NotAfterDateFrom",
                                       "NotAfterDateTo",       "RevokationDateFrom",  "RevokationDateTo",
                                       "RegistrationDateFrom", "RegistrationDateTo"};

}  // namespace

bool isRequestClass(int objectClass) {
  for (int c : kRequestClasses)
    if (c == objectClass) return true;
  return false;
}

bool isStatusOf(int32_t code, uint32_t set) {
  // Codes 0x100A and 0x2001 share one bit; the code itself names its class.
  const int i = bitOfCode(code & ~TVyX509ObjInfo::kHoldStatus, (code & 0xF000) == 0x1000);
  // The code 0x2005 maps to bit 27, so a set containing 0x08000000 accepts it. A held code is
  // looked up as the code beneath its hold.
  return i >= 0 && (set >> i & 1) != 0;
}

TVyXDBFilter::TVyXDBFilter(int objectClass) {
  clear();
  // Set after clear(), so the class stands whatever clear() leaves there.
  ObjectClass = objectClass;
}

TVyXDBFilter::TVyXDBFilter(const TVyXDBFilter& other) : TVyXDBFilter() {
  copyFrom(const_cast<TVyXDBFilter&>(other));
}

TVyXDBFilter& TVyXDBFilter::operator=(const TVyXDBFilter& other) {
  // copyFrom clears the target first, so without this test a self-assignment would wipe the
  // filter.
  if (this != &other) copyFrom(const_cast<TVyXDBFilter&>(other));
  return *this;
}

void TVyXDBFilter::clear() {
  TVyX509ObjInfo::clear();
  condition_.clear();
  exFlags_ = 0;
  for (auto& b : bounds_) b = 0;
  requiredFields_ = 0;
  arcType_ = 2;
  // Marks the record as a filter; updateFrom reads this size to learn whether the other record has
  // bounds.
  RecordSize = kFilterRecordSize;
}

void TVyXDBFilter::copyFrom(TVyX509ObjInfo& other) {
  // updateFrom only adds bounds, so old ones must go first. condition_, arcType_ and
  // requiredFields_ are not carried over and stay as clear() sets them.
  clear();
  updateFrom(other, 0);
}

void TVyXDBFilter::updateFrom(const TVyX509ObjInfo& other, uint64_t mask) {
  TVyXDBDescriptor::updateFrom(other, mask);
  // The cast below rests on this test: a smaller record is a plain row without bounds. From a
  // filter, bounds in force replace those here, and the others stay.
  if (other.RecordSize < kFilterRecordSize) return;
  const auto& f = static_cast<const TVyXDBFilter&>(other);
  for (int b = 0; b < kBoundCount; ++b)
    if (f.inForce(b)) setBound(b, f.bound(b));
}

// Keeps time and flag in step. The index must be from 0 to kBoundCount - 1.
void TVyXDBFilter::setBound(int b, int64_t time) {
  bounds_[b] = time;
  if (time != 0)
    exFlags_ |= boundFlag(b);
  else
    exFlags_ &= ~boundFlag(b);
}

const char* TVyXDBFilter::boundName(int b) { return b >= 0 && b < kBoundCount ? kBoundNames[b] : ""; }

// Converts in place, and nothing records which zone the bounds are in, so a second call in a row
// would shift them again.
void TVyXDBFilter::toGMTDatePars() {
  for (int b = 0; b < kBoundCount; ++b)
    if (inForce(b)) bounds_[b] = localToGM(static_cast<time_t>(bounds_[b]));
}

void TVyXDBFilter::toLocalDatesPars() {
  for (int b = 0; b < kBoundCount; ++b)
    if (inForce(b)) bounds_[b] = gmToLocal(static_cast<time_t>(bounds_[b]));
}

bool TVyXDBFilter::matchRecFields(const TVyXDBDescriptor& row) const {
  if (!haseStatusMask()) return row.matchFields(*this, true) && matchRecord(row);
  // A status set selects the rows whose code it lists, as the database does.
  const std::vector<int32_t> codes = statusCodes();
  bool listed = false;
  for (int32_t c : codes) listed = listed || c == row.Status();
  // fStatus is skipped because this filter's Status holds set bits, which would not equal a row's
  // code.
  return listed && row.matchFields(*this, true, fStatus) && matchRecord(row);
}

int64_t TVyXDBFilter::upperBoundValue(int b) const {
  // The upper registration bound takes in its whole day.
  return b == kRegistrationDateTo ? bounds_[b] + 86400 : bounds_[b];
}

bool TVyXDBFilter::matchRecord(const TVyXDBDescriptor& row) const {
  // The order follows the Bound pairs: b / 2 picks the date, and an even b is a lower limit. Bound
  // 5 is thus the upper limit on values[2], the RevokationDate. kColumns and kBoundNames depend on
  // the same order.
  const int64_t values[] = {row.NotBeforeDate(), row.NotAfterDate(), row.RevokationDate(), row.RegistrationDate()};
  for (int b = 0; b < kBoundCount; ++b) {
    if (!inForce(b)) continue;
    const int64_t v = values[b / 2];
    if (b % 2 == 0 ? v < bounds_[b] : v > upperBoundValue(b)) return false;
  }
  return true;
}

int32_t TVyXDBFilter::mapFlagsToStatus(uint32_t bit) const {
  // Clearing the lowest set bit leaves 0 for a single bit. The test for 0 must come first, as
  // __builtin_ctz is undefined there. 0x04000000 passes and gives bit 26, code 0x2002.
  if (bit == 0 || (bit & (bit - 1)) != 0) return 0;
  return codeOfBit(__builtin_ctz(bit), isRequestClass(ObjectClass));
}

uint32_t TVyXDBFilter::getStatusFlags() const {
  if (haseStatusMask()) return static_cast<uint32_t>(Status());
  const int i = bitOfCode(getStatus(), isRequestClass(ObjectClass));
  if (i < 0) return static_cast<uint32_t>(Status());
  return (uint32_t(1) << i) | (isLocked() ? kHoldSetBit : 0);
}

void TVyXDBFilter::setStatusFlags(uint32_t set) {
  const uint32_t hold = set & kHoldSetBit ? kHoldStatus : 0;
  const uint32_t bits = set & ~kHoldSetBit & static_cast<uint32_t>(kStatusSetMask);
  // A set of one status is stored as its plain code, so 0x04000000 becomes 0x2002, while
  // 0x0C000000 stays a set.
  const int32_t code = __builtin_popcount(bits) == 1 ? mapFlagsToStatus(bits) : 0;
  setStatus(static_cast<int32_t>((code != 0 ? static_cast<uint32_t>(code) : (set & ~kHoldSetBit)) | hold));
}

std::vector<int32_t> TVyXDBFilter::statusCodes() const {
  const uint32_t set = static_cast<uint32_t>(Status());
  const bool cert = ObjectClass == kCertificateClass;
  const bool request = isRequestClass(ObjectClass);
  std::vector<int32_t> codes;
  // Bit 25 belongs to both ranges; codeOfBit settles its meaning by class.
  const int first = cert ? 25 : 16, last = cert ? 29 : 25;
  for (int i = first; i <= last; ++i)
    if ((set >> i & 1) != 0) codes.push_back(codeOfBit(i, request));
  if (cert && (set & kHoldSetBit) != 0)
    for (int32_t held : {0x2101, 0x2102, 0x2107}) codes.push_back(held);
  return codes;
}

const char* TVyXDBFilter::getStatusIniName() const {
  return isRequestClass(ObjectClass) ? "ReqStatus" : "CertStatus";
}

// Parts are joined without brackets, so one containing OR must bring its own.
void TVyXDBFilter::appendCondition(const std::string& c) {
  if (!condition_.empty()) condition_ += " AND ";
  condition_ += c;
}

const std::string& TVyXDBFilter::makeAdditionalStatusSQLCondition() {
  if (!haseStatusMask()) return condition_;
  // The condition takes over the status test. A later call adds no status clause until fStatus is
  // set again.
  UsedFields &= ~fStatus;
  const std::vector<int32_t> codes = statusCodes();
  // A set without a code of this class selects no row.
  if (codes.empty()) {
    appendCondition("0 = 1");
    return condition_;
  }
  std::string list;
  // Codes are written in decimal: 0x2001 and 0x2002 give "Status IN (8193, 8194)".
  for (int32_t c : codes) list += (list.empty() ? "" : ", ") + std::to_string(c);
  appendCondition("Status IN (" + list + ")");
  return condition_;
}

const std::string& TVyXDBFilter::makeAdditionalSQLCondition(const char* extra) {
  condition_.clear();
  static const char* const kColumns[] = {"NotBeforeDate", "NotAfterDate", "RevokationDate", "RegistrationDate"};
  for (int b = 0; b < kBoundCount; ++b) {
    if (!inForce(b)) continue;
    const int64_t v = b % 2 == 0 ? bounds_[b] : upperBoundValue(b);
    appendCondition(std::string(kColumns[b / 2]) + (b % 2 == 0 ? " >= " : " <= ") + std::to_string(v));
  }
  makeAdditionalStatusSQLCondition();
  if (extra != nullptr && *extra != 0) appendCondition(extra);
  // Must stay last, since a clause appended after ORDER BY would break the SQL. The text is not
  // empty here, because the registration bound has already added a clause.
  if (inForce(kRegistrationDateFrom) || inForce(kRegistrationDateTo)) condition_ += " ORDER BY RegistrationDate DESC";
  return condition_;
}

// Meant to run once per filter: another run would add a second star to StateOrProv and lose the
// status clause.
void TVyXDBFilter::prepare(const char* extra) {
  makeAdditionalSQLCondition(extra);
  removeDumbMasks();
  toUpperCase();
}
