// TCString: the system's counted string.
//
// Encoding: the text is UTF-8, everywhere inside the system; where callers
// speak of "8-bit code page" text it is UTF-8, and Windows-1251 bytes appear only where
// bytes must be exact (a MAC, hash or signature input in a defined byte form, a
// file that declares that encoding): use toCP1251()/fromCP1251() there.
//
// The UTF-8 conversions (toUtf8, fromUtf8, utf8_encode, utf8_decode and
// the TCStrConvertType values 3 and 4) therefore normalise to UTF-8: valid
// UTF-8 passes unchanged, and a byte sequence that is not valid UTF-8 is taken
// as Windows-1251 and converted (so legacy 1251 input still reads correctly).
//
// Case change and case-insensitive comparison fold ASCII and Cyrillic
// (U+0400..U+045F, U+0490/U+0491 Ґґ).  Hexadecimal output is upper case.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/rtl_base.h"

enum TCStrConvertType : int {
  scNone = 0,       // bytes as given
  scToUtf8 = 3,     // input in the 8-bit code page or UTF-8 -> stored UTF-8 (normalise)
  scFromUtf8 = 4,   // input UTF-8 -> internal text (UTF-8, normalised)
  scFromCP1251 = 5, // input Windows-1251 bytes -> stored UTF-8
  scToCP1251 = 6,   // input UTF-8 -> stored as Windows-1251 bytes (exact-byte places only)
};

class RTL_API TCString {
 public:
  TCString() = default;
  TCString(const char* s);                       // null = empty
  TCString(const char* s, int len);              // len < 0: up to the terminating zero
  TCString(const char* s, TCStrConvertType conv);
  TCString(const std::string& s) : s_(s) {}
  TCString(std::string&& s) : s_(std::move(s)) {}
  TCString(std::string_view s) : s_(s) {}
  TCString(char c, int count);                   // the character repeated
  // Numbers in a radix (2..36); negative values with '-' for signed types.
  TCString(int v, int radix);
  TCString(unsigned v, int radix);
  TCString(long v, int radix);
  TCString(unsigned long v, int radix);
  TCString(long long v, int radix);
  TCString(unsigned long long v, int radix);
  TCString(const TCString&) = default;
  TCString(TCString&&) noexcept = default;
  TCString& operator=(const TCString&) = default;
  TCString& operator=(TCString&&) noexcept = default;
  TCString& operator=(const char* s) { return assign(s); }
  TCString& operator=(const std::string& s) { s_ = s; return *this; }
  virtual ~TCString();

  // --- access
  const char* c_str() const { return s_.c_str(); }
  const char* text() const { return s_.c_str(); }
  operator const char*() const { return s_.c_str(); }
  const std::string& str() const { return s_; }
  std::string& str() { return s_; }
  int length() const { return static_cast<int>(s_.size()); }
  int getLength() const { return length(); }
  bool isEmpty() const { return s_.empty(); }
  bool empty() const { return s_.empty(); }
  char operator[](int i) const { return (i >= 0 && i < length()) ? s_[i] : '\0'; }
  char& at(int i) { return s_.at(static_cast<size_t>(i)); }
  // Raw buffer: allocate(n) makes room for n characters (plus the zero) and
  // returns the writable buffer; after writing call setLength(n) or fixLength().
  char* allocate(int n);
  char* data() { return s_.data(); }
  void setLength(int n);     // cuts or pads with zeros
  void fixLength();          // length = position of the first zero byte
  // Virtual operations that derived classes (XML nodes, descriptors) override.
  virtual void clear() { s_.clear(); }
  virtual void shutDown() { s_.clear(); s_.shrink_to_fit(); }   // empties and releases storage
  virtual void freeObject() {}                                  // releases what a derived class holds

  // --- assignment and concatenation
  TCString& assign(const char* s);
  TCString& assign(const char* s, int len);
  // Numbers in a radix (2..36); one overload per integer type, so that
  // assign(0, 16) and unsigned 64-bit values pick the right one.
  TCString& assign(int v, int radix) { return assign(static_cast<long long>(v), radix); }
  TCString& assign(unsigned v, int radix) { return assignU(v, radix); }
  TCString& assign(long v, int radix) { return assign(static_cast<long long>(v), radix); }
  TCString& assign(unsigned long v, int radix) { return assignU(v, radix); }
  TCString& assign(long long v, int radix);
  TCString& assign(unsigned long long v, int radix) { return assignU(v, radix); }
  TCString& assignU(unsigned long long v, int radix);
  TCString& setString(const char* s) { return assign(s); }
  TCString& setString(const char* s, int len) { return assign(s, len); }
  TCString& cat(const char* s);
  TCString& cat(const char* s, int len);
  TCString& cat(char c);
  TCString& operator+=(const char* s) { return cat(s); }
  TCString& operator+=(const TCString& s) { s_ += s.s_; return *this; }
  TCString& operator+=(const std::string& s) { s_ += s; return *this; }
  TCString& operator+=(char c) { return cat(c); }
  TCString& insert(int pos, const char* s);
  TCString& remove(int pos, int count = -1);   // count < 0: to the end

  // --- formatting (vsnprintf; 64-bit values through <cinttypes> PRI macros)
  TCString& printf(const char* fmt, ...) RTL_PRINTF(2, 3);
  TCString& cat_printf(const char* fmt, ...) RTL_PRINTF(2, 3);
  TCString& vprintf(const char* fmt, va_list ap) RTL_PRINTF(2, 0);
  TCString& cat_vprintf(const char* fmt, va_list ap) RTL_PRINTF(2, 0);
  static TCString format(const char* fmt, ...) RTL_PRINTF(1, 2);

  // --- comparison: < 0, 0, > 0 (bytewise / case-folded)
  int compare(const char* s) const;
  int compare(const char* s, int n) const;      // first n bytes
  int compareIC(const char* s) const;
  int compareIC(const char* s, int n) const;
  bool equals(const char* s) const { return compare(s) == 0; }
  bool equalsIC(const char* s) const { return compareIC(s) == 0; }
  bool startsWith(const char* s, bool ignoreCase = false) const;
  bool endsWith(const char* s, bool ignoreCase = false) const;

  // --- search: byte positions, -1 when absent
  int pos(const char* sub, int from = 0) const;
  int posIC(const char* sub, int from = 0) const;
  int lastPos(const char* sub) const;
  int charPos(char c, int from = 0) const;
  int lastCharPos(char c) const;
  bool contains(const char* sub) const { return pos(sub) >= 0; }
  bool containsIC(const char* sub) const { return posIC(sub) >= 0; }

  // --- substrings (by bytes)
  TCString subString(int from, int count = -1) const;
  TCString left(int n) const { return subString(0, n); }
  TCString right(int n) const;
  // Text before/after the first/last occurrence; when absent: before* gives
  // the whole text, after* gives the empty text.
  TCString before(char c) const;
  TCString after(char c) const;
  TCString beforeLast(char c) const;
  TCString afterLast(char c) const;
  TCString before(const char* sub) const;
  TCString after(const char* sub) const;
  TCString beforeLast(const char* sub) const;
  TCString afterLast(const char* sub) const;
  // "name=value" lines: the parts around the first '=' (no '=': name = all, value empty).
  TCString name() const;
  TCString value() const;

  // --- editing
  TCString& upper();                 // in place, ASCII + Cyrillic
  TCString& lower();
  TCString& toUpper() { return upper(); }
  TCString& toLower() { return lower(); }
  TCString& trim();                  // blanks, tabs, CR, LF at both ends
  TCString& lTrim();
  TCString& rTrim();
  TCString& removeChars(const char* chars);       // removes every byte listed
  TCString& substChar(char from, char to);
  int replace(const char* from, const char* to, bool ignoreCase = false);  // count replaced

  // --- numbers. The as* readers accept optional blanks around the number, a
  // sign for signed types, and for radix 16 an optional "0x"; anything else
  // (also an empty text or overflow) is "no number".
  // The checked form: (value, default, radix) -> false when no number (value = default).
  bool asInt(int& value, int def = 0, int radix = 10) const;
  bool asUInt(unsigned& value, unsigned def = 0, int radix = 10) const;
  bool asInt64(long long& value, int radix = 10, long long def = 0) const;
  bool asUInt64(uint64_t& value, int radix = 10, uint64_t def = 0) const;
  // The number, or def.
  int toInt(int def = 0, int radix = 10) const;
  unsigned toUInt(unsigned def = 0, int radix = 10) const;
  long long toInt64(long long def = 0, int radix = 10) const;
  uint64_t toUInt64(uint64_t def = 0, int radix = 10) const;
  bool asBool(bool def = false) const;   // 1 T Y t y Д д -> true; 0 F N f n Н н -> false

  // --- hexadecimal (upper case)
  TCString& assignBuffer(const void* data, int len);          // "0A1B..."
  // Bytes in groups of groupBytes (<= 0: one group) separated by separator
  // (0: none); lowerCase selects "0a1b".
  TCString& assignBufferEx(const void* data, int len, int groupBytes, char separator = 0,
                           bool lowerCase = false);
  TCString asHex() const;                                     // the text's own bytes as hex
  // Hex text back to bytes (blanks, ':' and '-' between byte pairs are skipped);
  // the number of bytes, -1 for bad text or too small a buffer.
  int asBuffer(void* out, int outSize) const;
  std::vector<uint8_t> asBytes(bool* ok = nullptr) const;

  // --- Base64 (RFC 4648, '=' padding, no line breaks; decoding skips white space)
  TCString& toBase64(const void* data, int len);   // this = the encoding
  int fromBase64(void* out, int outSize) const;    // bytes decoded, -1 on error
  std::vector<uint8_t> fromBase64(bool* ok = nullptr) const;

  // --- encodings (see the note at the top)
  TCString toUtf8() const;
  TCString& fromUtf8(const char* s, int len = -1);
  TCString& fromUtf8(const TCString& s) { return fromUtf8(s.c_str(), s.length()); }
  std::string toCP1251() const;                    // exact Windows-1251 bytes ('?' where none)
  TCString& fromCP1251(const char* bytes, int len = -1);
  bool isValidUtf8() const;

  // --- operators
  friend bool operator==(const TCString& a, const TCString& b) { return a.s_ == b.s_; }
  friend bool operator==(const TCString& a, const char* b) { return a.compare(b) == 0; }
  friend bool operator!=(const TCString& a, const TCString& b) { return a.s_ != b.s_; }
  friend bool operator!=(const TCString& a, const char* b) { return a.compare(b) != 0; }
  friend bool operator<(const TCString& a, const TCString& b) { return a.s_ < b.s_; }
  friend TCString operator+(const TCString& a, const TCString& b) { return TCString(a.s_ + b.s_); }
  friend TCString operator+(const TCString& a, const char* b) { TCString r(a); r.cat(b); return r; }
  friend TCString operator+(const char* a, const TCString& b) { TCString r(a); r += b; return r; }
  friend TCString operator+(const TCString& a, char c) { TCString r(a); r.cat(c); return r; }

 protected:
  std::string s_;
};

// A TCString made by formatting.
class RTL_API TCFString : public TCString {
 public:
  explicit TCFString(const char* fmt, ...) RTL_PRINTF(2, 3);
};
