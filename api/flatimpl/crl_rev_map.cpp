#include "api/flatimpl/crl_rev_map.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "core/crl/crl_object.h"
#include "core/crl/x509_rev.h"

namespace {

constexpr int kCrlMapHoldReason = 6;
constexpr char kCrlMapHexDigits[] = "0123456789ABCDEF";

// The canonical text of a serial into out, cut to its size; answers out.
const char* writeSerialText(const ASN1_INTEGER* serial, char (&out)[TCRevokeInfo::kSerialChars + 1]) {
  const unsigned char* p = ASN1_STRING_get0_data(serial);
  int n = ASN1_STRING_length(serial);
  while (n > 0 && *p == 0) ++p, --n;
  size_t k = 0;
  const size_t last = sizeof out - 1;
  if (ASN1_STRING_type(serial) == V_ASN1_NEG_INTEGER && n > 0) out[k++] = '-';
  if (n == 0) out[k++] = '0';
  if (n > 0 && *p < 0x10) {
    out[k++] = kCrlMapHexDigits[*p];
    ++p, --n;
  }
  for (; n > 0 && k + 2 <= last; ++p, --n) {
    out[k++] = kCrlMapHexDigits[*p >> 4];
    out[k++] = kCrlMapHexDigits[*p & 0xF];
  }
  out[k] = 0;
  return out;
}

int digitsAt(const unsigned char* p, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i) {
    if (p[i] < '0' || p[i] > '9') return -1;
    value = value * 10 + (p[i] - '0');
  }
  return value;
}

// Days from 1970-01-01 to the date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// The UTC seconds of an entry's revocation date. The forms CAs write
// (UTCTime YYMMDDHHMMSSZ, GeneralizedTime YYYYMMDDHHMMSSZ) are counted
// here, a million entries of a large CRL without a calendar call of the C
// library each; any other form, or a date out of range, takes the general
// conversion, which gives the same seconds for the forms counted here.
time_t revocationSeconds(const X509_REVOKED* e) {
  const ASN1_TIME* t = X509_REVOKED_get0_revocationDate(e);
  if (t == nullptr) return getRevokationDate(e, false);
  const unsigned char* s = ASN1_STRING_get0_data(t);
  const int n = ASN1_STRING_length(t);
  int year = -1;
  const unsigned char* rest = nullptr;
  if (ASN1_STRING_type(t) == V_ASN1_UTCTIME && n == 13) {
    year = digitsAt(s, 2);
    if (year >= 0) year += year < 50 ? 2000 : 1900;
    rest = s + 2;
  } else if (ASN1_STRING_type(t) == V_ASN1_GENERALIZEDTIME && n == 15) {
    year = digitsAt(s, 4);
    rest = s + 4;
  }
  if (rest == nullptr || year < 1601 || s[n - 1] != 'Z') return getRevokationDate(e, false);
  const int month = digitsAt(rest, 2), day = digitsAt(rest + 2, 2), hour = digitsAt(rest + 4, 2),
            minute = digitsAt(rest + 6, 2), second = digitsAt(rest + 8, 2);
  static constexpr int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  if (month < 1 || month > 12 || day < 1 || day > kMonthDays[month - 1] || (month == 2 && day == 29 && !leap) ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return getRevokationDate(e, false);
  return static_cast<time_t>(daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second);
}

// The order of two serial texts under strcmp, in three words read from 24
// bytes: a text with '-' first (byte 0 is 0) below one without (1), then
// its hexadecimal digits four bits each in the 20 bytes that follow (a
// digit past the end counts as 0), then the number of digits, so that a
// text before its longer continuation comes first. Equal words are equal
// texts, and the text is read back from them.
struct SerialOrder {
  uint64_t words[3];

  bool operator==(const SerialOrder& o) const {
    return words[0] == o.words[0] && words[1] == o.words[1] && words[2] == o.words[2];
  }
  bool operator<(const SerialOrder& o) const {
    if (words[0] != o.words[0]) return words[0] < o.words[0];
    if (words[1] != o.words[1]) return words[1] < o.words[1];
    return words[2] < o.words[2];
  }
};

constexpr int kSerialOrderBytes = 24;
constexpr int kSerialDigitsByte = 21;

// The order of the text writeSerialText gives the serial, made from its
// bytes: the same digits, cut at the same place.
SerialOrder serialOrderOf(const ASN1_INTEGER* serial) {
  const unsigned char* p = ASN1_STRING_get0_data(serial);
  int n = ASN1_STRING_length(serial);
  while (n > 0 && *p == 0) ++p, --n;
  unsigned char bytes[kSerialOrderBytes] = {};
  const bool negative = ASN1_STRING_type(serial) == V_ASN1_NEG_INTEGER && n > 0;
  bytes[0] = negative ? 0 : 1;
  const int room = TCRevokeInfo::kSerialChars - (negative ? 1 : 0);  // characters for the digits
  int digits = 1;  // zero is the text "0"
  if (n > 0 && *p < 0x10) {
    // One digit, then the bytes' digits a half byte further on.
    const int pairs = std::min(n - 1, (room - 1) / 2);
    bytes[1] = static_cast<unsigned char>(*p << 4);
    for (int i = 0; i < pairs; ++i) {
      bytes[1 + i] |= static_cast<unsigned char>(p[1 + i] >> 4);
      bytes[2 + i] = static_cast<unsigned char>(p[1 + i] << 4);
    }
    digits = 1 + 2 * pairs;
  } else if (n > 0) {
    const int pairs = std::min(n, room / 2);
    memcpy(bytes + 1, p, static_cast<size_t>(pairs));
    digits = 2 * pairs;
  }
  bytes[kSerialDigitsByte] = static_cast<unsigned char>(digits);
  SerialOrder order{};
  for (int w = 0; w < 3; ++w)
    for (int i = 0; i < 8; ++i) order.words[w] = (order.words[w] << 8) | bytes[8 * w + i];
  return order;
}

void writeSerialText(const SerialOrder& order, char (&out)[TCRevokeInfo::kSerialChars + 1]) {
  unsigned char bytes[kSerialOrderBytes];
  for (int i = 0; i < kSerialOrderBytes; ++i)
    bytes[i] = static_cast<unsigned char>(order.words[i / 8] >> (8 * (7 - i % 8)));
  size_t k = 0;
  if (bytes[0] == 0) out[k++] = '-';
  const int digits = bytes[kSerialDigitsByte];
  for (int d = 0; d + 1 < digits; d += 2) {
    out[k++] = kCrlMapHexDigits[bytes[1 + d / 2] >> 4];
    out[k++] = kCrlMapHexDigits[bytes[1 + d / 2] & 0xF];
  }
  if (digits % 2 != 0) out[k++] = kCrlMapHexDigits[bytes[1 + digits / 2] >> 4];
  out[k] = 0;
}

// One CRL entry while the map is built: the order of its serial, its place
// in the pair (full CRL first), which keeps a serial's entries oldest
// first, and its state, read in the CRL's order so that the sorted refs
// need not reach back into the entries.
struct CrlMapEntryRef {
  SerialOrder order;
  int32_t sequence;
  int32_t reason;  // kCrlReasonNone without a reason code
  int32_t revokeDate;
  int32_t invalidityDate;
};

void appendEntries(const TVyXCrl& crl, int& sequence, std::vector<CrlMapEntryRef>& out) {
  const int n = crl.numRev();
  for (int i = 0; i < n; ++i) {
    const X509_REVOKED* e = crl.revoked_at(i);
    if (e == nullptr) continue;
    out.push_back({serialOrderOf(X509_REVOKED_get0_serialNumber(e)), sequence++, getRevRevokeReason(e),
                   static_cast<int32_t>(revocationSeconds(e)), static_cast<int32_t>(getInvalidityDate(e, false))});
  }
}

}  // namespace

std::string canonicalSerialText(const ASN1_INTEGER* serial) {
  char text[TCRevokeInfo::kSerialChars + 1];
  return serial == nullptr ? std::string() : std::string(writeSerialText(serial, text));
}

std::string canonicalSerialText(const char* hex) {
  if (hex == nullptr) return {};
  std::string out;
  if (*hex == '-') out = "-", ++hex;
  while (*hex == '0') ++hex;
  for (; *hex != 0; ++hex) out += static_cast<char>(toupper(static_cast<unsigned char>(*hex)));
  if (out.empty() || out == "-") return "0";
  return out;
}

void TVyXLibCrlMap::rebuild(const TVyXCrl& crl) {
  std::lock_guard<std::mutex> hold(crlMapLock_);
  TVyXCrlLocker crlHold(crl, true);
  std::vector<CrlMapEntryRef> refs;
  refs.reserve(static_cast<size_t>(crl.numRev()) + (crl.getDelta() != nullptr ? crl.getDelta()->numRev() : 0));
  int sequence = 0;
  appendEntries(crl, sequence, refs);
  if (crl.getDelta() != nullptr) appendEntries(*crl.getDelta(), sequence, refs);
  std::sort(refs.begin(), refs.end(), [](const CrlMapEntryRef& a, const CrlMapEntryRef& b) {
    return a.order == b.order ? a.sequence < b.sequence : a.order < b.order;
  });
  items_.clear();
  items_.reserve(refs.size());
  for (size_t i = 0; i < refs.size();) {
    size_t end = i + 1;
    while (end < refs.size() && refs[end].order == refs[i].order) ++end;
    // The newest entry gives the state (dates in UTC, as TCRevokeInfo's
    // simpleSet gives them); the older ones only count holds.
    const CrlMapEntryRef& newest = refs[end - 1];
    TVyX509LibRevInfo& item = items_.emplace_back();
    writeSerialText(newest.order, item.info.serial);
    item.info.reason = newest.reason < 0 ? 0 : newest.reason;
    item.info.revokeDate = newest.revokeDate;
    item.info.invalidityDate = newest.invalidityDate;
    item.holdCount = 0;
    for (size_t k = i; k < end; ++k)
      if (refs[k].reason == kCrlMapHoldReason) ++item.holdCount;
    i = end;
  }
  entryCount_ = sequence;
}

void TVyXLibCrlMap::clear() {
  std::lock_guard<std::mutex> hold(crlMapLock_);
  items_.clear();
  entryCount_ = 0;
}

const TVyX509LibRevInfo* TVyXLibCrlMap::find(const std::string& serial) const {
  std::lock_guard<std::mutex> hold(crlMapLock_);
  auto it = std::lower_bound(items_.begin(), items_.end(), serial, [](const TVyX509LibRevInfo& item, const std::string& s) {
    return strcmp(item.info.serial, s.c_str()) < 0;
  });
  return it != items_.end() && serial == it->info.serial ? &*it : nullptr;
}
