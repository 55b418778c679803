/*
 * Keeps text in one std::string, s_, and adds editing, searching, number, hex, Base64 and
 * character-set operations to it. Positions and lengths are byte offsets held in int, so a UTF-8
 * letter of several bytes counts as several. Numbers are written through toRadix and read through
 * parseNumber, after which asInt and its relatives check the range of their type. Searches return
 * -1 when nothing is found, and the cutting methods such as before and after are built on them.
 */
#include "rtl/TCString.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "rtl/textutil.h"
#include "rtl/utf8_internal.h"

using namespace rtl_internal;

namespace {

const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Writes the digits from the end of the buffer backwards, as the remainders come lowest first. The
// longest result is 64 binary digits with a sign and the final zero, 66 bytes, which fits in 72. A
// radix outside 2 to 36 falls back to 10.
std::string toRadix(unsigned long long v, int radix, bool negative) {
  if (radix < 2 || radix > 36) radix = 10;
  char buf[72];
  int p = sizeof buf;
  buf[--p] = 0;
  // The test comes last so that 0 still yields one digit.
  do {
    buf[--p] = kDigits[v % radix];
    v /= radix;
  } while (v);
  if (negative) buf[--p] = '-';
  return std::string(buf + p);
}

std::string signedRadix(long long v, int radix) {
  // Negated as unsigned, because the smallest long long has no positive counterpart; its magnitude
  // comes out correctly as 2 to the power 63.
  if (v < 0) return toRadix(0ULL - static_cast<unsigned long long>(v), radix, true);
  return toRadix(static_cast<unsigned long long>(v), radix, false);
}

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Larger than any accepted radix, so parseNumber stops at this character.
  return 99;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Parses [blanks][sign][0x]digits[blanks]; the magnitude in *mag.
bool parseNumber(const std::string& s, int radix, bool allowSign, bool& negative,
                 unsigned long long& mag) {
  if (radix < 2 || radix > 36) return false;
  size_t i = 0, n = s.size();
  while (i < n && isBlank(s[i])) ++i;
  negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') {
      if (!allowSign) return false;
      negative = true;
    }
    ++i;
  }
  // The prefix is skipped only if something follows the 0 and x as a pair; "0x" alone then has no
  // digits and is refused.
  if (radix == 16 && i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) i += 2;
  size_t start = i;
  unsigned long long v = 0;
  while (i < n) {
    int d = digitValue(s[i]);
    if (d >= radix) break;
    // Tested before multiplying, since the product would wrap unnoticed. In radix 10 with v at
    // 1844674407370955161, a next digit of 5 gives exactly the 64-bit maximum and passes, while 6
    // is refused.
    if (v > (ULLONG_MAX - d) / radix) return false;  // overflow
    v = v * radix + d;
    ++i;
  }
  if (i == start) return false;
  while (i < n && isBlank(s[i])) ++i;
  // Anything left after the trailing blanks makes the whole text invalid, so "12 kg" is not read
  // as 12.
  if (i != n) return false;
  mag = v;
  return true;
}

}  // namespace

TCString::TCString(const char* s) { if (s) s_ = s; }
TCString::TCString(const char* s, int len) { assign(s, len); }
// Both UTF-8 conversions take the same path through utf8_encode. The leading :: in the CP1251
// cases is needed because inside the class the plain name means the member function.
TCString::TCString(const char* s, TCStrConvertType conv) {
  if (!s) return;
  switch (conv) {
    case scToUtf8:
    case scFromUtf8:
      s_ = utf8_encode(s).str();
      break;
    case scFromCP1251:
      s_ = ::fromCP1251(s);
      break;
    case scToCP1251:
      s_ = ::toCP1251(s);
      break;
    default:
      s_ = s;
  }
}
TCString::TCString(char c, int count) { if (count > 0) s_.assign(static_cast<size_t>(count), c); }
TCString::TCString(int v, int radix) : s_(signedRadix(v, radix)) {}
TCString::TCString(unsigned v, int radix) : s_(toRadix(v, radix, false)) {}
TCString::TCString(long v, int radix) : s_(signedRadix(v, radix)) {}
TCString::TCString(unsigned long v, int radix) : s_(toRadix(v, radix, false)) {}
TCString::TCString(long long v, int radix) : s_(signedRadix(v, radix)) {}
TCString::TCString(unsigned long long v, int radix) : s_(toRadix(v, radix, false)) {}
TCString::~TCString() = default;

// Makes room for n bytes to be written directly and returns the buffer. It only grows the string,
// padding with zeros, and never shortens it. Call fixLength() after writing a C string, to cut the
// length at the first zero byte.
char* TCString::allocate(int n) {
  if (n < 0) n = 0;
  if (static_cast<int>(s_.size()) < n) s_.resize(static_cast<size_t>(n), '\0');
  return s_.data();
}
void TCString::setLength(int n) { s_.resize(n < 0 ? 0 : static_cast<size_t>(n), '\0'); }
void TCString::fixLength() { s_.resize(strlen(s_.c_str())); }

TCString& TCString::assign(const char* s) {
  if (!s) s_.clear();
  else s_ = s;
  return *this;
}
// A negative len means a zero-terminated string. Otherwise exactly len bytes are taken, zero bytes
// included, so s must have that many.
TCString& TCString::assign(const char* s, int len) {
  if (!s) { s_.clear(); return *this; }
  if (len < 0) s_ = s;
  else s_.assign(s, static_cast<size_t>(len));
  return *this;
}
TCString& TCString::assign(long long v, int radix) { s_ = signedRadix(v, radix); return *this; }
TCString& TCString::assignU(unsigned long long v, int radix) { s_ = toRadix(v, radix, false); return *this; }
TCString& TCString::cat(const char* s) { if (s) s_ += s; return *this; }
TCString& TCString::cat(const char* s, int len) {
  if (s) {
    if (len < 0) s_ += s;
    else s_.append(s, static_cast<size_t>(len));
  }
  return *this;
}
TCString& TCString::cat(char c) { s_ += c; return *this; }
// A position outside the text is moved to the nearest end: a negative one inserts at the front,
// one past the end appends.
TCString& TCString::insert(int pos, const char* s) {
  if (!s) return *this;
  if (pos < 0) pos = 0;
  if (pos > length()) pos = length();
  s_.insert(static_cast<size_t>(pos), s);
  return *this;
}
TCString& TCString::remove(int pos, int count) {
  if (pos < 0 || pos >= length()) return *this;
  // A negative or too large count means up to the end: on "abcdef", remove(2, -1) leaves "ab" and
  // remove(4, 10) leaves "abcd".
  if (count < 0 || pos + count > length()) count = length() - pos;
  s_.erase(static_cast<size_t>(pos), static_cast<size_t>(count));
  return *this;
}

// The text is cleared before formatting, so no argument may point into this string.
TCString& TCString::vprintf(const char* fmt, va_list ap) {
  s_.clear();
  return cat_vprintf(fmt, ap);
}
TCString& TCString::cat_vprintf(const char* fmt, va_list ap) {
  if (!fmt) return *this;
  char buf[512];
  va_list aq;
  // Each formatting pass uses its own copy, because vsnprintf consumes the argument list and a
  // long result needs a second pass.
  va_copy(aq, ap);
  int n = vsnprintf(buf, sizeof buf, fmt, aq);
  va_end(aq);
  if (n < 0) return *this;
  if (static_cast<size_t>(n) < sizeof buf) {
    s_.append(buf, static_cast<size_t>(n));
  } else {
    size_t old = s_.size();
    // One byte more than the text, for the zero that vsnprintf writes, and trimmed off again
    // below. A result of 600 characters does not fit in buf, so the string grows by 601 and then
    // shrinks by 1.
    s_.resize(old + static_cast<size_t>(n) + 1);
    va_copy(aq, ap);
    vsnprintf(s_.data() + old, static_cast<size_t>(n) + 1, fmt, aq);
    va_end(aq);
    s_.resize(old + static_cast<size_t>(n));
  }
  return *this;
}
TCString& TCString::printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vprintf(fmt, ap);
  va_end(ap);
  return *this;
}
TCString& TCString::cat_printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  cat_vprintf(fmt, ap);
  va_end(ap);
  return *this;
}
TCString TCString::format(const char* fmt, ...) {
  TCString r;
  va_list ap;
  va_start(ap, fmt);
  r.vprintf(fmt, ap);
  va_end(ap);
  return r;
}

TCFString::TCFString(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vprintf(fmt, ap);
  va_end(ap);
}

// Reduces the result to -1, 0 or 1, as strcmp promises only its sign. Null compares as an empty
// string, and the comparison ends at the first zero byte.
int TCString::compare(const char* s) const {
  int r = strcmp(s_.c_str(), s ? s : "");
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}
int TCString::compare(const char* s, int n) const {
  if (n <= 0) return 0;
  int r = strncmp(s_.c_str(), s ? s : "", static_cast<size_t>(n));
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}
int TCString::compareIC(const char* s) const { return strCompareIC(s_.c_str(), s); }
int TCString::compareIC(const char* s, int n) const {
  return n <= 0 ? 0 : strCompareIC(s_.c_str(), s, static_cast<size_t>(n));
}
// A null prefix matches any text. Ignoring case, the first n bytes are folded and compared, where
// n is the byte length of s, so both spellings must take the same number of bytes.
bool TCString::startsWith(const char* s, bool ignoreCase) const {
  if (!s) return true;
  size_t n = strlen(s);
  if (n > s_.size()) return false;
  if (!ignoreCase) return s_.compare(0, n, s) == 0;
  return foldCase(s_.data(), n) == foldCase(s, n);
}
bool TCString::endsWith(const char* s, bool ignoreCase) const {
  if (!s) return true;
  size_t n = strlen(s);
  if (n > s_.size()) return false;
  if (!ignoreCase) return s_.compare(s_.size() - n, n, s) == 0;
  return foldCase(s_.data() + s_.size() - n, n) == foldCase(s, n);
}

int TCString::pos(const char* sub, int from) const {
  // A start equal to the length is allowed: an empty sub is found there, any other gives -1.
  if (!sub || from < 0 || from > length()) return -1;
  size_t p = s_.find(sub, static_cast<size_t>(from));
  return p == std::string::npos ? -1 : static_cast<int>(p);
}
int TCString::posIC(const char* sub, int from) const {
  if (!sub || from < 0 || from > length()) return -1;
  // Folding keeps byte lengths of the letters it folds, so positions agree
  // for ASCII and Cyrillic; other characters fold to themselves.
  std::string h = foldCase(s_.data(), s_.size()), n = foldCase(sub, strlen(sub));
  if (h.size() != s_.size()) {
    // Length changed (rare): search character by character.
    for (size_t i = static_cast<size_t>(from); i + strlen(sub) <= s_.size(); ++i)
      if (strCompareIC(s_.substr(i, strlen(sub)).c_str(), sub) == 0) return static_cast<int>(i);
    return -1;
  }
  // The folded text is as long as s_ here, so an offset found in it is also valid in s_.
  size_t p = h.find(n, static_cast<size_t>(from));
  return p == std::string::npos ? -1 : static_cast<int>(p);
}
int TCString::lastPos(const char* sub) const {
  if (!sub) return -1;
  size_t p = s_.rfind(sub);
  return p == std::string::npos ? -1 : static_cast<int>(p);
}
int TCString::charPos(char c, int from) const {
  if (from < 0 || from > length()) return -1;
  size_t p = s_.find(c, static_cast<size_t>(from));
  return p == std::string::npos ? -1 : static_cast<int>(p);
}
int TCString::lastCharPos(char c) const {
  size_t p = s_.rfind(c);
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

// A negative from is moved to 0 without shortening count, so subString(-2, 3) of "abcdef" is
// "abc". A negative or too large count takes the rest.
TCString TCString::subString(int from, int count) const {
  if (from < 0) from = 0;
  if (from >= length()) return {};
  if (count < 0 || from + count > length()) count = length() - from;
  return TCString(s_.substr(static_cast<size_t>(from), static_cast<size_t>(count)));
}
TCString TCString::right(int n) const {
  if (n <= 0) return {};
  if (n >= length()) return *this;
  return subString(length() - n);
}
// When the separator is absent, the before methods return the whole text and the after methods an
// empty one. For "a/b/c" and '/', before gives "a", after "b/c", beforeLast "a/b" and afterLast
// "c".
TCString TCString::before(char c) const { int p = charPos(c); return p < 0 ? *this : left(p); }
TCString TCString::after(char c) const { int p = charPos(c); return p < 0 ? TCString() : subString(p + 1); }
TCString TCString::beforeLast(char c) const { int p = lastCharPos(c); return p < 0 ? *this : left(p); }
TCString TCString::afterLast(char c) const { int p = lastCharPos(c); return p < 0 ? TCString() : subString(p + 1); }
TCString TCString::before(const char* sub) const { int p = pos(sub); return p < 0 ? *this : left(p); }
TCString TCString::after(const char* sub) const {
  int p = pos(sub);
  return p < 0 ? TCString() : subString(p + static_cast<int>(strlen(sub)));
}
TCString TCString::beforeLast(const char* sub) const { int p = lastPos(sub); return p < 0 ? *this : left(p); }
TCString TCString::afterLast(const char* sub) const {
  int p = lastPos(sub);
  return p < 0 ? TCString() : subString(p + static_cast<int>(strlen(sub)));
}
// Splits at the first '=', so "key=a=b" has the name "key" and the value "a=b". Text without '='
// is all name and has an empty value.
TCString TCString::name() const { return before('='); }
TCString TCString::value() const { return after('='); }

// Works in place on the buffer, so the length of the text stays the same.
TCString& TCString::upper() { strUpper(s_.data()); return *this; }
TCString& TCString::lower() { strLower(s_.data()); return *this; }
// The right end goes first, so the erase in lTrim moves only bytes that will be kept.
TCString& TCString::trim() { return rTrim().lTrim(); }
TCString& TCString::lTrim() {
  size_t i = 0;
  while (i < s_.size() && isBlank(s_[i])) ++i;
  s_.erase(0, i);
  return *this;
}
TCString& TCString::rTrim() {
  size_t n = s_.size();
  while (n > 0 && isBlank(s_[n - 1])) --n;
  s_.resize(n);
  return *this;
}
// Matches single bytes, so chars should hold ASCII only: a letter of several bytes would be
// removed byte by byte, wherever those bytes occur. Zero bytes in the text are dropped too,
// because strchr also finds the terminator.
TCString& TCString::removeChars(const char* chars) {
  if (!chars || !*chars) return *this;
  std::string out;
  for (char c : s_)
    if (!strchr(chars, c)) out += c;
  s_.swap(out);
  return *this;
}
TCString& TCString::substChar(char from, char to) {
  for (char& c : s_)
    if (c == from) c = to;
  return *this;
}
int TCString::replace(const char* from, const char* to, bool ignoreCase) {
  return tcsReplaceString(*this, from, to, ignoreCase);
}

int TCString::toInt(int def, int radix) const {
  int v;
  // asInt sets v on every path, to the default when it fails, so the result flag can be ignored.
  asInt(v, def, radix);
  return v;
}
bool TCString::asInt(int& value, int def, int radix) const {
  bool neg;
  unsigned long long m;
  if (!parseNumber(s_, radix, true, neg, m)) { value = def; return false; }
  // The negative range reaches one further than the positive: "-2147483648" is accepted, while
  // "2147483648" in decimal gives the default.
  if (neg ? m > 0x80000000ULL : m > 0x7FFFFFFFULL) {
    // Hex texts of 32-bit patterns ("FFFFFFFF") read as their bit pattern.
    if (!neg && radix == 16 && m <= 0xFFFFFFFFULL) { value = static_cast<int>(static_cast<unsigned>(m)); return true; }
    value = def;
    return false;
  }
  // The subtraction wraps in unsigned 64 bits and the cast keeps the low 32: for 5 that is -5, and
  // for 0x80000000 the smallest int.
  value = neg ? static_cast<int>(0 - m) : static_cast<int>(m);
  return true;
}
unsigned TCString::toUInt(unsigned def, int radix) const {
  unsigned v;
  asUInt(v, def, radix);
  return v;
}
bool TCString::asUInt(unsigned& value, unsigned def, int radix) const {
  bool neg;
  unsigned long long m;
  // A minus sign is refused, even in "-0", but a plus sign is accepted.
  if (!parseNumber(s_, radix, false, neg, m) || m > 0xFFFFFFFFULL) { value = def; return false; }
  value = static_cast<unsigned>(m);
  return true;
}
long long TCString::toInt64(long long def, int radix) const {
  long long v;
  // The 64-bit methods take radix before the default, the reverse of asInt; swapping the two would
  // still compile.
  asInt64(v, radix, def);
  return v;
}
uint64_t TCString::toUInt64(uint64_t def, int radix) const {
  uint64_t v;
  asUInt64(v, radix, def);
  return v;
}
bool TCString::asInt64(long long& value, int radix, long long def) const {
  bool neg;
  unsigned long long m;
  if (!parseNumber(s_, radix, true, neg, m)) { value = def; return false; }
  if (neg ? m > 0x8000000000000000ULL : m > 0x7FFFFFFFFFFFFFFFULL) {
    // In radix 16 the text is read as a bit pattern, so "FFFFFFFFFFFFFFFF" gives -1.
    if (!neg && radix == 16) { value = static_cast<long long>(m); return true; }
    value = def;
    return false;
  }
  value = neg ? static_cast<long long>(0 - m) : static_cast<long long>(m);
  return true;
}
bool TCString::asUInt64(uint64_t& value, int radix, uint64_t def) const {
  bool neg;
  unsigned long long m;
  if (!parseNumber(s_, radix, false, neg, m)) { value = def; return false; }
  // Needs no range check, since parseNumber already refuses anything above 64 bits.
  value = m;
  return true;
}
// Decides by the first letter alone, so "true", "Yes" and "1" are true, "no" and "0" false. Text
// that is empty or starts otherwise gives the default.
bool TCString::asBool(bool def) const {
  if (s_.empty()) return def;
  unsigned char c = static_cast<unsigned char>(s_[0]);
  if (strchr("1TYty", c)) return true;
  if (strchr("0FNfn", c)) return false;
  // A Cyrillic letter takes two bytes in UTF-8, so it is compared as a prefix and not through the
  // single byte in c.
  if (startsWith("Д") || startsWith("д")) return true;
  if (startsWith("Н") || startsWith("н")) return false;
  return def;
}

TCString& TCString::assignBuffer(const void* data, int len) {
  s_ = (data && len > 0) ? bin2hex(data, static_cast<size_t>(len)) : std::string();
  return *this;
}
TCString& TCString::assignBufferEx(const void* data, int len, int groupBytes, char separator,
                                   bool lowerCase) {
  s_.clear();
  if (!data || len <= 0) return *this;
  const auto* p = static_cast<const uint8_t*>(data);
  const char* digits = lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
  for (int i = 0; i < len; ++i) {
    // The separator goes before each group except the first, so none is left at the end: five
    // bytes 01 to 05 in groups of 2 with ':' give "0102:0304:05". A zero separator or group size
    // writes plain hex.
    if (i > 0 && separator && groupBytes > 0 && i % groupBytes == 0) s_ += separator;
    s_ += digits[p[i] >> 4];
    s_ += digits[p[i] & 15];
  }
  return *this;
}
TCString TCString::asHex() const { return TCString(bin2hex(s_.data(), s_.size())); }
int TCString::asBuffer(void* out, int outSize) const { return hex2bin(s_.c_str(), out, outSize); }
std::vector<uint8_t> TCString::asBytes(bool* ok) const {
  // Two digits make one byte; the extra one keeps the buffer from being empty for empty text.
  std::vector<uint8_t> v(s_.size() / 2 + 1);
  int n = hex2bin(s_.c_str(), v.data(), static_cast<int>(v.size()));
  if (ok) *ok = n >= 0;
  // A negative count means the text was not valid hex, and the caller gets an empty vector and ok
  // set to false.
  v.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return v;
}

TCString& TCString::toBase64(const void* data, int len) {
  s_ = (data && len > 0) ? base64Encode(data, static_cast<size_t>(len)) : std::string();
  return *this;
}
// Returns the number of bytes written, or -1 both for invalid text and for an output buffer that
// is too small. It decodes into a temporary vector first, so out is untouched on failure.
int TCString::fromBase64(void* out, int outSize) const {
  std::vector<uint8_t> v;
  if (!base64Decode(s_.data(), s_.size(), v)) return -1;
  if (static_cast<int>(v.size()) > outSize) return -1;
  if (!v.empty()) memcpy(out, v.data(), v.size());
  return static_cast<int>(v.size());
}
std::vector<uint8_t> TCString::fromBase64(bool* ok) const {
  std::vector<uint8_t> v;
  bool r = base64Decode(s_.data(), s_.size(), v);
  if (ok) *ok = r;
  // Drops whatever was decoded before the error, so invalid text never yields partial data.
  if (!r) v.clear();
  return v;
}

TCString TCString::toUtf8() const { return utf8_encode(s_.data(), length()); }
TCString& TCString::fromUtf8(const char* s, int len) {
  if (!s) { s_.clear(); return *this; }
  s_ = utf8_encode(s, len).str();
  return *this;
}
// The :: calls the library function; without it the name would resolve to this member. The result
// is a std::string because its bytes are no longer UTF-8.
std::string TCString::toCP1251() const { return ::toCP1251(s_.data(), length()); }
TCString& TCString::fromCP1251(const char* bytes, int len) {
  s_ = ::fromCP1251(bytes, len);
  return *this;
}
bool TCString::isValidUtf8() const { return ::isValidUtf8(s_.data(), s_.size()); }
