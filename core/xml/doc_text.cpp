/*
 * Checks, converts, escapes and parses text for the document models, mostly by adapting string
 * views to the runtime's functions. Code that must look at characters walks the text with
 * nextCodePoint, which moves the index on and reports malformed input as a negative value.
 * Conversions that can fail return nullopt instead of a partial result. The functions keep no
 * state between calls, so the order of calls does not matter.
 */
#include "core/xml/doc_text.h"

#include <expat.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "rtl/TCString.h"
#include "rtl/textutil.h"

namespace vydoc {

// The UTF-8 coding itself is the runtime layer's.
bool isValidUtf8(std::string_view s) { return ::isValidUtf8(s.data(), s.size()); }

// Steps back from the limit while the byte just after the cut is a continuation byte (10xxxxxx).
// For the bytes 61 D0 AF and maxBytes 2, s[2] = AF is a continuation, so n drops to 1; s[1] = D0
// starts a character, so the result is 1. The early return guarantees that s[maxBytes] exists.
size_t utf8PrefixLength(std::string_view s, size_t maxBytes) {
  if (s.size() <= maxBytes) return s.size();
  size_t n = maxBytes;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return n;
}

long nextCodePoint(std::string_view s, size_t& i) { return utf8CharAt(s.data(), s.size(), i); }

void appendUtf8(std::string& out, unsigned long cp) { utf8AppendChar(out, static_cast<uint32_t>(cp)); }

// Windows-1251 is the runtime's (iconv).
std::string cp1251ToUtf8(std::string_view s) { return fromCP1251(s.data(), static_cast<int>(s.size())); }

std::optional<std::string> utf8ToCp1251(std::string_view s, bool xmlCharRefs) {
  std::string out;
  if (toCP1251Exact(s.data(), s.size(), out)) return out;
  // Malformed text is turned away here, so the loop below can rely on non-negative code points and
  // on i moving past a whole character each time.
  if (!xmlCharRefs || !isValidUtf8(s)) return std::nullopt;
  // Character by character: what the code page lacks becomes a reference.
  out.clear();
  for (size_t i = 0; i < s.size();) {
    const size_t at = i;
    const long cp = nextCodePoint(s, i);
    std::string one;
    if (toCP1251Exact(s.data() + at, i - at, one)) {
      out += one;
    } else {
      char buf[32];
      // For example U+4E2D, which the code page lacks, is written as &#x4E2D;.
      snprintf(buf, sizeof buf, "&#x%lX;", static_cast<unsigned long>(cp));
      out += buf;
    }
  }
  return out;
}

bool isXmlChar(unsigned long cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

namespace {

// Expat's own verdict on a name: the reader of every file written here is
// expat, and its tables of name characters are the ones that count.
bool expatAcceptsName(std::string_view s) {
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (!parser) return false;
  // The name goes into the markup unescaped. That works because isXmlName has already refused
  // ASCII blanks, slashes, quotes and angle brackets, so text such as a b="c" cannot pass as an
  // element with an attribute.
  const std::string doc = "<" + std::string(s) + "/>";
  const bool ok = XML_Parse(parser, doc.data(), static_cast<int>(doc.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok;
}

}  // namespace

// ASCII characters are judged here and the costlier expat parse runs only when the name holds
// others. "a1" is accepted at once, while "1a" fails because a digit, '-' or '.' may not come
// first.
bool isXmlName(std::string_view s) {
  if (s.empty()) return false;
  size_t i = 0;
  bool first = true, ascii = true;
  while (i < s.size()) {
    long cp = nextCodePoint(s, i);
    if (cp < 0) return false;
    if (cp < 0x80) {
      bool letter = (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || cp == '_' || cp == ':';
      bool other = (cp >= '0' && cp <= '9') || cp == '-' || cp == '.';
      if (first ? !letter : !(letter || other)) return false;
    } else {
      ascii = false;
    }
    first = false;
  }
  return ascii || expatAcceptsName(s);
}

namespace {

// Shared by both public escapes; attr selects the stricter form. Inside an attribute a parser
// turns literal tabs and line feeds into spaces, so they are written as references there and stay
// literal in element text. One forbidden character, such as U+0001, fails the whole text.
std::optional<std::string> xmlEscape(std::string_view s, bool attr) {
  std::string out;
  out.reserve(s.size() + 8);
  for (size_t i = 0; i < s.size();) {
    size_t at = i;
    long cp = nextCodePoint(s, i);
    if (cp < 0 || !isXmlChar(static_cast<unsigned long>(cp))) return std::nullopt;
    switch (cp) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += attr ? "&quot;" : "\""; break;
      case '\'': out += attr ? "&apos;" : "'"; break;
      case '\r': out += "&#13;"; break;  // a literal CR would be normalised away
      case '\n': out += attr ? "&#10;" : "\n"; break;
      case '\t': out += attr ? "&#9;" : "\t"; break;
      // Copies the character's original bytes from at up to the advanced i, so nothing is encoded
      // again.
      default: out.append(s.substr(at, i - at));
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> xmlEscapeAttr(std::string_view s) { return xmlEscape(s, true); }
std::optional<std::string> xmlEscapeText(std::string_view s) { return xmlEscape(s, false); }

// HTML references and escapes are the runtime's.
std::string htmlRefsToChars(std::string_view s) { return htm2chrStr(std::string(s).c_str()).str(); }

std::string htmlEscape(std::string_view s) { return chr2htmStr(std::string(s).c_str()).str(); }

namespace {

// Letters past 'f' still get values, up to 35 for 'z', and 99 lies above them all; the caller must
// therefore compare the result with its own radix.
int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// The text for the runtime's number reading, and the radix: radix 0 is 16
// after an optional sign and "0x", else 10. The runtime allows blanks around
// a number; a whole-text reading does not.
bool numberText(std::string_view s, int& radix, TCString& text) {
  if (s.empty() || isBlank(s.front()) || isBlank(s.back())) return false;
  if (radix == 0) {
    // For "-0x1F" i is 1, s[1] is '0' and s[2] is 'x', so the radix becomes 16. The length test
    // comes first, which keeps a lone "0" or "-" from being read past its end.
    const size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    radix = s.size() >= i + 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') ? 16 : 10;
  }
  text = TCString(std::string(s));
  return true;
}

}  // namespace

std::optional<int64_t> parseInt64(std::string_view s, int radix) {
  TCString text;
  long long v = 0;
  // The order matters: numberText fills text and replaces a radix of 0 before asInt64 reads either
  // of them.
  if (!numberText(s, radix, text) || !text.asInt64(v, radix, 0)) return std::nullopt;
  return static_cast<int64_t>(v);
}

std::optional<uint64_t> parseUInt64(std::string_view s, int radix) {
  TCString text;
  uint64_t v = 0;
  if (!numberText(s, radix, text) || !text.asUInt64(v, radix, 0)) return std::nullopt;
  return v;
}

// Case-folded comparison is the runtime's (ASCII and Cyrillic).
int compareIC(std::string_view a, std::string_view b) {
  return strCompareIC(std::string(a).c_str(), std::string(b).c_str());
}

bool equalsIC(std::string_view a, std::string_view b) { return compareIC(a, b) == 0; }

bool startsWithIC(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && equalsIC(s.substr(0, prefix.size()), prefix);
}

std::string toUpperAscii(std::string_view s) {
  std::string out(s);
  // The cast is needed because toupper is undefined for negative values, which the bytes of
  // non-ASCII characters have where char is signed.
  for (auto& c : out) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string toLowerAscii(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string toLowerUtf8(std::string_view s) {
  std::string out(s);
  // Changes the letters inside the string's own buffer; its size is not adjusted afterwards, so
  // the result keeps the input's byte count.
  strLower(out.data());
  return out;
}

std::string toUpperUtf8(std::string_view s) {
  std::string out(s);
  strUpper(out.data());
  return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::string rTrim(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && isBlank(s[e - 1])) --e;
  return std::string(s.substr(0, e));
}

std::vector<std::string> split(std::string_view s, std::string_view separators) {
  std::vector<std::string> out;
  size_t start = 0;
  // Runs one step past the last character so that the final item is stored too; the size test
  // comes first and keeps s[i] in range. "a;;b" split at ";" gives "a", "" and "b", and an empty
  // text gives one empty item.
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || separators.find(s[i]) != std::string_view::npos) {
      out.emplace_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  // An empty pattern is found at every position, so the loop would not end.
  if (from.empty()) return;
  size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    // Skips the inserted text, so a replacement that contains the pattern is not replaced again:
    // "a" to "aa" turns "aba" into "aabaa".
    pos += to.size();
  }
}

std::string toHex(const void* data, size_t len, bool upper) { return bin2hex(data, len, !upper); }

// Reads two digits a byte in either case: "4a4B" gives the bytes 74 and 75, "JK". An odd length or
// a character outside 0-9 and a-f is an error, but an empty text is valid and gives an empty
// string.
std::optional<std::string> fromHex(std::string_view hex) {
  if (hex.size() % 2) return std::nullopt;
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int h = digitValue(hex[i]), l = digitValue(hex[i + 1]);
    if (h > 15 || l > 15) return std::nullopt;
    out += static_cast<char>(h * 16 + l);
  }
  return out;
}

}  // namespace vydoc
