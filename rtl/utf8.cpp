/*
 * Decodes, encodes, case-folds and converts UTF-8 text. Everything that walks through text rests
 * on utf8Next, which consumes one byte of an invalid sequence and returns its value, so loops keep
 * advancing. Callers recognise such a byte by a step of one with a value of 0x80 or more, and the
 * case functions copy it unchanged. Conversions to and from CP1251 share iconvConvert, which puts
 * '?' for what cannot be converted. No state is kept between calls.
 */
#include "rtl/utf8_internal.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "rtl/textutil.h"

namespace rtl_internal {

// Needs i < n, as the first byte is read unchecked. Example: D0 B7 gives 0x10 from the lead byte,
// shifted to 0x400, plus 0x37, which is 0x437. An invalid byte E9 returns 0xE9 just like a valid
// two-byte é; only the advance of i tells them apart.
uint32_t utf8Next(const char* s, size_t n, size_t& i) {
  const auto* u = reinterpret_cast<const unsigned char*>(s);
  unsigned char c = u[i];
  if (c < 0x80) { ++i; return c; }
  int len = 0;
  uint32_t cp = 0;
  if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
  else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
  else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
  else { ++i; return c; }
  if (i + len > n) { ++i; return c; }
  for (int k = 1; k < len; ++k) {
    unsigned char d = u[i + k];
    // Skips the lead byte alone, so the byte that broke the sequence is decoded afresh and a valid
    // character there is not lost.
    if ((d & 0xC0) != 0x80) { ++i; return c; }
    cp = (cp << 6) | (d & 0x3F);
  }
  // Overlong forms and surrogates are invalid.
  if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    // Example: C0 80 decodes to 0, which fits in one byte, so it is refused; the 80 then comes out
    // as an invalid byte of its own.
    ++i;
    return c;
  }
  i += len;
  return cp;
}

// Does not check cp: values above 0x10FFFF and surrogates would give bytes that utf8Next refuses.
void utf8Append(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Covers ASCII, Latin-1 and most of the Cyrillic block; other code points come back unchanged.
uint32_t foldLower(uint32_t cp) {
  if (cp >= 'A' && cp <= 'Z') return cp + 32;
  if (cp < 0x80) return cp;
  // 0xD7 is the multiplication sign, which sits among the capitals.
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 32;
  if (cp >= 0x410 && cp <= 0x42F) return cp + 32;
  if (cp >= 0x400 && cp <= 0x40F) return cp + 80;
  // Here capitals are even and their small letters follow directly: 0x490 gives 0x491. The gap
  // from 0x482 to 0x489 holds signs and combining marks without case.
  if (((cp >= 0x460 && cp <= 0x481) || (cp >= 0x48A && cp <= 0x4BF)) && (cp % 2 == 0)) return cp + 1;
  return cp;
}

uint32_t foldUpper(uint32_t cp) {
  if (cp >= 'a' && cp <= 'z') return cp - 32;
  if (cp < 0x80) return cp;
  // 0xF7 is the division sign. ß (0xDF) and ÿ (0xFF) lie outside the range and stay, having no
  // capital in Latin-1.
  if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 32;
  if (cp >= 0x430 && cp <= 0x44F) return cp - 32;
  if (cp >= 0x450 && cp <= 0x45F) return cp - 80;
  if (((cp >= 0x460 && cp <= 0x481) || (cp >= 0x48A && cp <= 0x4BF)) && (cp % 2 == 1)) return cp - 1;
  return cp;
}

std::string foldCase(const char* s, size_t n) {
  std::string out;
  out.reserve(n);
  size_t i = 0;
  while (i < n) {
    size_t start = i;
    uint32_t cp = utf8Next(s, n, i);
    // Without this an invalid byte such as 0xC0 would be folded as a letter and written as two
    // bytes.
    if (i - start == 1 && static_cast<unsigned char>(s[start]) >= 0x80) {
      out += s[start];  // an invalid byte stays as it is
      continue;
    }
    utf8Append(out, foldLower(cp));
  }
  return out;
}

std::string iconvConvert(const char* to, const char* from, const char* s, size_t n, bool* lossless) {
  if (lossless) *lossless = true;
  std::string out;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    if (lossless) *lossless = false;
    // When iconv does not know the pair of encodings, the bytes come back unconverted.
    return std::string(s, n);
  }
  bool fromUtf8 = strcmp(from, "UTF-8") == 0;
  char* in = const_cast<char*>(s);
  size_t inLeft = n;
  char buf[1024];
  while (inLeft > 0) {
    char* o = buf;
    size_t oLeft = sizeof buf;
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    // Appended before the error check, since iconv also delivers output when it stops early.
    out.append(buf, o - buf);
    if (r == static_cast<size_t>(-1)) {
      // The buffer is full; in and inLeft already point at the rest, so the loop just goes on.
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: one character cannot be converted; '?' for it.
      if (lossless) *lossless = false;
      out += '?';
      size_t skip = 1;
      // Skips the whole UTF-8 character, so that it yields one '?' and not one per byte.
      if (fromUtf8) {
        size_t k = 0;
        utf8Next(in, inLeft, k);
        skip = k ? k : 1;
      }
      in += skip;
      inLeft -= skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace rtl_internal

using namespace rtl_internal;

// Reports an invalid byte as -1 and leaves i on it; a loop that wants to go on must advance i
// itself.
long utf8CharAt(const char* s, size_t n, size_t& i) {
  size_t start = i;
  uint32_t cp = utf8Next(s, n, i);
  if (i - start == 1 && static_cast<unsigned char>(s[start]) >= 0x80) {
    i = start;
    return -1;
  }
  return static_cast<long>(cp);
}

void utf8AppendChar(std::string& out, uint32_t cp) { utf8Append(out, cp); }

bool isValidUtf8(const char* s, size_t len) {
  for (size_t i = 0; i < len;)
    if (utf8CharAt(s, len, i) < 0) return false;
  return true;
}

std::string toCP1251(const char* utf8, int len) {
  if (!utf8) return {};
  size_t n = len < 0 ? strlen(utf8) : static_cast<size_t>(len);
  return iconvConvert("CP1251", "UTF-8", utf8, n, nullptr);
}

bool toCP1251Exact(const char* utf8, size_t len, std::string& out) {
  if (!utf8) len = 0;
  // Invalid input leaves out untouched. Valid text with characters missing from CP1251 also
  // returns false, but out then holds it with '?' in their place.
  if (!isValidUtf8(utf8, len)) return false;
  bool lossless = true;
  out = iconvConvert("CP1251", "UTF-8", utf8 ? utf8 : "", len, &lossless);
  return lossless;
}

std::string fromCP1251(const char* bytes, int len) {
  if (!bytes) return {};
  size_t n = len < 0 ? strlen(bytes) : static_cast<size_t>(len);
  return iconvConvert("UTF-8", "CP1251", bytes, n, nullptr);
}

TCString utf8_encode(const char* text, int len) {
  if (!text) return {};
  size_t n = len < 0 ? strlen(text) : static_cast<size_t>(len);
  // Text that is not valid UTF-8 is taken as CP1251 as a whole. Example: CF F0 is invalid because
  // F0 cannot follow the lead byte CF, so it is read as "Пр".
  if (isValidUtf8(text, n)) return TCString(std::string(text, n));
  return TCString(fromCP1251(text, static_cast<int>(n)));
}

// Does the same as utf8_encode: the result is UTF-8 here too.
TCString utf8_decode(const char* text, int len) { return utf8_encode(text, len); }

uint32_t rtlUpperChar(uint32_t cp) { return foldUpper(cp); }
uint32_t rtlLowerChar(uint32_t cp) { return foldLower(cp); }

int strCompareIC(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  std::string fa = foldCase(a, strlen(a)), fb = foldCase(b, strlen(b));
  // Orders by code point after folding, not by alphabet: "і" (0x456) comes after "я" (0x44F).
  int r = fa.compare(fb);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// n counts bytes, not characters. A character cut by the limit is compared by its raw, unfolded
// bytes.
int strCompareIC(const char* a, const char* b, size_t n) {
  if (!a) a = "";
  if (!b) b = "";
  std::string fa = foldCase(a, strnlen(a, n)), fb = foldCase(b, strnlen(b, n));
  int r = fa.compare(fb);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

static char* caseInPlace(char* text, bool upper) {
  if (!text) return text;
  size_t n = strlen(text);
  std::string out;
  out.reserve(n);
  size_t i = 0;
  while (i < n) {
    size_t start = i;
    uint32_t cp = utf8Next(text, n, i);
    if (i - start == 1 && static_cast<unsigned char>(text[start]) >= 0x80) {
      out += text[start];
      continue;
    }
    uint32_t m = upper ? foldUpper(cp) : foldLower(cp);
    size_t before = out.size();
    utf8Append(out, m);
    if (out.size() - before != i - start) {  // length would change: keep the original
      out.resize(before);
      out.append(text + start, i - start);
    }
  }
  // Each character kept its byte length, so out has exactly n bytes and the terminator stays in
  // place.
  memcpy(text, out.data(), n);
  return text;
}

char* strUpper(char* text) { return caseInPlace(text, true); }
char* strLower(char* text) { return caseInPlace(text, false); }
