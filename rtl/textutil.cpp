/*
 * Text helpers that work on zero-terminated buffers, TCString and std::string. Conversions between
 * wide text, UTF-16, HTML references and UTF-8 go through the shared code point routines
 * utf8Append and utf8Next. The in-place removers compact with a write pointer that trails the read
 * pointer, while functions whose result may change size build a new string and swap it in. Hex and
 * Base64 decoding are strict and report bad input instead of skipping it, apart from white space
 * and, in hex, a few separators. Mask matching decodes both sides to code points first, so one '?'
 * stands for one character and not one byte.
 */
#include "rtl/textutil.h"

#include <cstdlib>
#include <cstring>

#include "rtl/TCStringList.h"
#include "rtl/utf8_internal.h"

using namespace rtl_internal;

int changeChar(char* text, char from, char to) {
  if (!text) return 0;
  int n = 0;
  for (char* p = text; *p; ++p)
    if (*p == from) { *p = to; ++n; }
  return n;
}

int tcsReplaceString(TCString& text, const char* pattern, const char* replacement, bool ignoreCase) {
  if (!pattern || !*pattern) return 0;
  if (!replacement) replacement = "";
  size_t plen = strlen(pattern), rlen = strlen(replacement);
  int count = 0;
  int from = 0;
  for (;;) {
    int p = ignoreCase ? text.posIC(pattern, from) : text.pos(pattern, from);
    if (p < 0) break;
    text.str().replace(static_cast<size_t>(p), plen, replacement);
    // Goes on behind the inserted text, so a replacement that contains the pattern is not searched
    // again. Replacing "a" by "aa" in "ba" finds position 1, continues at 3 and ends with "baa";
    // continuing at 1 would loop forever.
    from = p + static_cast<int>(rlen);
    ++count;
  }
  return count;
}

int subtractCommaString(TCString& list, const char* item, char separator) {
  if (!item) return 0;
  TCString want(item);
  want.trim();
  char seps[2] = {separator, 0};
  TCStringList parts;
  parts.assignText(list.c_str(), seps);
  TCString out;
  int removed = 0;
  bool first = true;
  for (int i = 0; i < parts.getCount(); ++i) {
    TCString p(*parts.at(i));
    p.trim();
    // The comparison uses a trimmed copy, but the pieces that stay are appended from the parsed
    // list without this trimming.
    if (p.compareIC(want.c_str()) == 0) { ++removed; continue; }
    if (!first) out += separator;
    out += *parts.at(i);
    first = false;
  }
  // Without a match the caller's list is left exactly as it was, not rebuilt from its pieces.
  if (removed) list = out;
  return removed;
}

int subtractCommaStrings(TCString& list, const char* items, char separator) {
  if (!items) return 0;
  char seps[2] = {separator, 0};
  TCStringList parts;
  parts.assignText(items, seps);
  int removed = 0;
  for (int i = 0; i < parts.getCount(); ++i) {
    TCString p(*parts.at(i));
    p.trim();
    // Empty entries are skipped, otherwise a stray separator in items would ask for the removal of
    // empty entries from the list.
    if (!p.isEmpty()) removed += subtractCommaString(list, p.c_str(), separator);
  }
  return removed;
}

// Makes one pass from left to right and does not rescan its output, so "&amp;lt;" becomes "&lt;"
// and not "<". Named references are matched with case.
TCString& htm2chrStr(TCString& text) {
  static const struct { const char* name; uint32_t cp; } kNamed[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0},
      {"laquo", 0xAB}, {"raquo", 0xBB}, {"copy", 0xA9}, {"reg", 0xAE}, {"ndash", 0x2013},
      {"mdash", 0x2014}, {"hellip", 0x2026}, {"sect", 0xA7}, {"deg", 0xB0}, {"euro", 0x20AC}};
  const std::string& s = text.str();
  if (s.find('&') == std::string::npos) return text;
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '&') { out += s[i++]; continue; }
    size_t semi = s.find(';', i);
    // A reference has at most 11 characters between '&' and ';'. With no semicolon that near, the
    // '&' is ordinary text and is copied, and scanning goes on with the next character.
    if (semi == std::string::npos || semi - i > 12) { out += s[i++]; continue; }
    std::string ent = s.substr(i + 1, semi - i - 1);
    bool done = false;
    if (!ent.empty() && ent[0] == '#') {
      char* end = nullptr;
      unsigned long cp = 0;
      if (ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X')) cp = strtoul(ent.c_str() + 2, &end, 16);
      else cp = strtoul(ent.c_str() + 1, &end, 10);
      // The number must use up the whole reference and be a real code point: zero, surrogates and
      // values above 0x10FFFF are refused and the text stays as it is. "&#x20AC;" gives the euro
      // sign; "&#12z;" stops at 'z' and is kept.
      if (end && *end == 0 && cp > 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) && ent.size() > 1) {
        utf8Append(out, static_cast<uint32_t>(cp));
        done = true;
      }
    } else {
      for (const auto& e : kNamed)
        if (ent == e.name) { utf8Append(out, e.cp); done = true; break; }
    }
    if (done) i = semi + 1;
    else out += s[i++];
  }
  // s refers to the same string as text, so the swap has to wait until the scan is over.
  text.str().swap(out);
  return text;
}

TCString htm2chrStr(const char* text) {
  TCString t(text);
  return htm2chrStr(t);
}

// Each input character is looked at once, so the '&' of a reference just written is not escaped
// again.
TCString chr2htmStr(const char* text) {
  TCString out;
  if (!text) return out;
  for (const char* p = text; *p; ++p) {
    switch (*p) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += *p;
    }
  }
  return out;
}

static bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

int removeChar(char* text, char c) {
  if (!text) return 0;
  char* w = text;
  int n = 0;
  // w never gets ahead of r, so writing cannot destroy characters that are still to be read.
  for (char* r = text; *r; ++r) {
    if (*r == c) ++n;
    else *w++ = *r;
  }
  *w = 0;
  return n;
}

char* removeWhites(char* text) {
  if (!text) return text;
  char* w = text;
  for (char* r = text; *r; ++r)
    if (!isWhite(*r)) *w++ = *r;
  *w = 0;
  return text;
}

TCString& removeWhites(TCString& text) {
  std::string out;
  for (char c : text.str())
    if (!isWhite(c)) out += c;
  text.str().swap(out);
  return text;
}

int wc2ch(const wchar_t* text, char* out, int outSize) {
  if (!out || outSize <= 0) return 0;
  TCString s = wc2ch(text);
  // Whole characters only.
  int n = 0;
  size_t i = 0;
  const std::string& b = s.str();
  while (i < b.size()) {
    size_t k = i;
    utf8Next(b.data(), b.size(), k);
    // k is the end of the next character, and one byte is kept for the zero. With outSize 4,
    // characters of 1, 2 and 2 bytes end at 1, 3 and 5, so the copy stops after 3 bytes instead of
    // splitting the last one.
    if (static_cast<int>(k) > outSize - 1) break;
    i = k;
  }
  n = static_cast<int>(i);
  memcpy(out, b.data(), static_cast<size_t>(n));
  out[n] = 0;
  return n;
}

TCString wc2ch(const wchar_t* text, int len) {
  std::string out;
  if (!text) return TCString();
  size_t n = len < 0 ? wcslen(text) : static_cast<size_t>(len);
  for (size_t i = 0; i < n; ++i) {
    uint32_t cp = static_cast<uint32_t>(text[i]);
    // Values that UTF-8 cannot carry, surrogates and numbers above 0x10FFFF, are replaced by '?'.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = '?';
    utf8Append(out, cp);
  }
  return TCString(std::move(out));
}

std::wstring ch2wc(const char* text, int len) {
  std::wstring out;
  if (!text) return out;
  size_t n = len < 0 ? strlen(text) : static_cast<size_t>(len);
  // Normalised first, so text that is not valid UTF-8 is read as Windows-1251 before the code
  // points are taken out.
  TCString u = utf8_encode(text, static_cast<int>(n));
  const std::string& b = u.str();
  size_t i = 0;
  while (i < b.size()) out += static_cast<wchar_t>(utf8Next(b.data(), b.size(), i));
  return out;
}

int ch2wc(const char* text, wchar_t* out, int outSize) {
  if (!out || outSize <= 0) return 0;
  std::wstring w = ch2wc(text);
  int n = static_cast<int>(w.size());
  // outSize counts wide characters, including the closing zero.
  if (n > outSize - 1) n = outSize - 1;
  wmemcpy(out, w.data(), static_cast<size_t>(n));
  out[n] = 0;
  return n;
}

TCString utf16ToUtf8(const uint8_t* data, size_t len, bool bigEndian) {
  std::string out;
  // Takes two bytes at a time; an odd last byte is ignored.
  for (size_t i = 0; i + 1 < len; i += 2) {
    uint32_t u = bigEndian ? (data[i] << 8 | data[i + 1]) : (data[i + 1] << 8 | data[i]);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < len) {
      uint32_t l = bigEndian ? (data[i + 2] << 8 | data[i + 3]) : (data[i + 3] << 8 | data[i + 2]);
      if (l >= 0xDC00 && l <= 0xDFFF) {
        // Each half of a surrogate pair carries ten bits above 0x10000: D83D DE00 gives 0x10000 +
        // 0xF400 + 0x200 = 0x1F600. The extra step of 2 skips the low half.
        utf8Append(out, 0x10000 + ((u - 0xD800) << 10) + (l - 0xDC00));
        i += 2;
        continue;
      }
    }
    // A surrogate without its partner becomes '?'. The unit after it is not consumed and is
    // converted on its own.
    if (u >= 0xD800 && u <= 0xDFFF) u = '?';
    utf8Append(out, u);
  }
  return TCString(std::move(out));
}

static int hexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Separators may stand between pairs but not inside one: "0A:ff" gives two bytes, "0 A" gives -1.
// Bytes decoded before an error are already in out.
int hex2bin(const char* hex, void* out, int outSize) {
  if (!hex) return 0;
  auto* o = static_cast<uint8_t*>(out);
  int n = 0;
  const char* p = hex;
  for (;;) {
    while (*p == ' ' || *p == ':' || *p == '-' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    if (!*p) break;
    int hi = hexVal(p[0]);
    if (hi < 0) return -1;
    int lo = hexVal(p[1]);
    if (lo < 0) return -1;  // also an odd number of digits
    if (n >= outSize || !o) return -1;
    o[n++] = static_cast<uint8_t>(hi << 4 | lo);
    p += 2;
  }
  return n;
}

std::string bin2hex(const void* data, size_t len, bool lowerCase) {
  const char* digits = lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
  const auto* p = static_cast<const uint8_t*>(data);
  std::string s;
  s.reserve(len * 2);
  for (size_t i = 0; i < len; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(const void* data, size_t len) {
  const auto* p = static_cast<const uint8_t*>(data);
  std::string s;
  s.reserve((len + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < len; i += 3) {
    uint32_t v = p[i] << 16 | p[i + 1] << 8 | p[i + 2];
    s += kB64[v >> 18];
    s += kB64[(v >> 12) & 63];
    s += kB64[(v >> 6) & 63];
    s += kB64[v & 63];
  }
  // One or two bytes are left over. A single 0x4D becomes 0x4D0000, whose top two groups are 19
  // and 16, giving "TQ==".
  if (len - i == 1) {
    uint32_t v = p[i] << 16;
    s += kB64[v >> 18];
    s += kB64[(v >> 12) & 63];
    s += "==";
  } else if (len - i == 2) {
    uint32_t v = p[i] << 16 | p[i + 1] << 8;
    s += kB64[v >> 18];
    s += kB64[(v >> 12) & 63];
    s += kB64[(v >> 6) & 63];
    s += '=';
  }
  return s;
}

// Collects six bits per character in acc and emits a byte whenever eight are there. For "TQ==" acc
// reaches 19 * 64 + 16 = 1232; shifted right by 4 this is 0x4D, and the four bits left are zero.
// On failure out may hold the bytes decoded so far.
bool base64Decode(const char* text, size_t len, std::vector<uint8_t>& out) {
  out.clear();
  if (!text) return true;
  uint32_t acc = 0;
  int bits = 0, count = 0, pad = 0;
  for (size_t i = 0; i < len; ++i) {
    char c = text[i];
    if (isWhite(c)) continue;
    if (c == '=') { ++pad; ++count; continue; }
    if (pad) return false;  // data after padding
    const char* f = strchr(kB64, c);
    // strchr also finds the terminating zero of the table, so a zero byte in the input needs its
    // own test.
    if (!f || !c) return false;
    acc = acc << 6 | static_cast<uint32_t>(f - kB64);
    bits += 6;
    ++count;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
      acc &= (1u << bits) - 1;
    }
  }
  if (count % 4 != 0 || pad > 2) return false;
  // Requires unused bits to be zero, so "TR==" is refused although its first eight bits equal
  // those of "TQ==".
  if (acc != 0) return false;  // non-zero leftover bits
  return true;
}

// Wildcard match over code points; '*' any run, '?' one character.
static bool matchOne(const std::u32string& t, const std::u32string& m) {
  // starM and starT remember the latest '*' and where its run ends. On a mismatch that run takes
  // one more character and matching resumes just after the star. For "abcbd" and "a*bd" the first
  // 'b' fails at 'c', the run grows to "bc", and "bd" then matches.
  size_t ti = 0, mi = 0, starM = std::u32string::npos, starT = 0;
  while (ti < t.size()) {
    if (mi < m.size() && (m[mi] == U'?' || m[mi] == t[ti])) { ++ti; ++mi; }
    else if (mi < m.size() && m[mi] == U'*') { starM = mi++; starT = ti; }
    else if (starM != std::u32string::npos) { mi = starM + 1; ti = ++starT; }
    else return false;
  }
  while (mi < m.size() && m[mi] == U'*') ++mi;
  // The text is used up, so the mask matches only if nothing but stars was left: "a*" accepts "a",
  // "a?" does not.
  return mi == m.size();
}

static std::u32string decode(const char* s, bool fold) {
  std::u32string out;
  size_t n = strlen(s), i = 0;
  while (i < n) {
    uint32_t cp = utf8Next(s, n, i);
    out += static_cast<char32_t>(fold ? foldLower(cp) : cp);
  }
  return out;
}

// Tries the alternatives from left to right. They are not trimmed, so a space after ';' is part of
// the mask, and an empty alternative matches only empty text.
static bool maskMatch(const char* text, const char* mask, bool fold) {
  if (!text) text = "";
  if (!mask) return false;
  std::u32string t = decode(text, fold);
  std::u32string all = decode(mask, fold);
  size_t start = 0;
  for (;;) {
    size_t semi = all.find(U';', start);
    std::u32string m = all.substr(start, semi == std::u32string::npos ? std::u32string::npos : semi - start);
    if (matchOne(t, m)) return true;
    if (semi == std::u32string::npos) return false;
    start = semi + 1;
  }
}

bool containsMask(const char* text, const char* mask) { return maskMatch(text, mask, false); }
bool containsMaskIC(const char* text, const char* mask) { return maskMatch(text, mask, true); }
