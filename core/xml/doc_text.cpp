#include "core/xml/doc_text.h"

#include <iconv.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "rtl/textutil.h"

namespace vydoc {

// The UTF-8 coding itself is the runtime layer's.
bool isValidUtf8(std::string_view s) { return ::isValidUtf8(s.data(), s.size()); }

long nextCodePoint(std::string_view s, size_t& i) { return utf8CharAt(s.data(), s.size(), i); }

void appendUtf8(std::string& out, unsigned long cp) { utf8AppendChar(out, static_cast<uint32_t>(cp)); }

namespace {

// The upper half of Windows-1251, taken once from the C library's iconv so
// the table is the code page's own and not typed in by hand.
const std::array<unsigned long, 128>& cp1251Upper() {
  static std::array<unsigned long, 128> table{};
  static std::once_flag once;
  std::call_once(once, [] {
    iconv_t cd = iconv_open("UTF-32LE", "CP1251");
    for (int b = 0x80; b <= 0xFF; ++b) {
      unsigned long cp = 0xFFFD;
      if (cd != reinterpret_cast<iconv_t>(-1)) {
        char in = static_cast<char>(b);
        unsigned char out[8] = {};
        char* ip = &in;
        char* op = reinterpret_cast<char*>(out);
        size_t il = 1, ol = sizeof out;
        if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && ol == 4)
          cp = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<unsigned long>(out[3]) << 24);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
      }
      table[b - 0x80] = cp;
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  });
  return table;
}

int cp1251ByteOf(unsigned long cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  const auto& t = cp1251Upper();
  for (int k = 0; k < 128; ++k)
    if (t[k] == cp && cp != 0xFFFD) return 0x80 + k;
  return -1;
}

}  // namespace

std::string cp1251ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  const auto& t = cp1251Upper();
  for (char ch : s) {
    auto b = static_cast<unsigned char>(ch);
    if (b < 0x80)
      out += ch;
    else
      appendUtf8(out, t[b - 0x80]);
  }
  return out;
}

std::optional<std::string> utf8ToCp1251(std::string_view s, bool xmlCharRefs) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    long cp = nextCodePoint(s, i);
    if (cp < 0) return std::nullopt;
    int b = cp1251ByteOf(static_cast<unsigned long>(cp));
    if (b >= 0) {
      out += static_cast<char>(b);
    } else if (xmlCharRefs) {
      char buf[32];
      snprintf(buf, sizeof buf, "&#x%lX;", static_cast<unsigned long>(cp));
      out += buf;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

bool isXmlChar(unsigned long cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

bool isXmlName(std::string_view s) {
  if (s.empty()) return false;
  size_t i = 0;
  bool first = true;
  while (i < s.size()) {
    long cp = nextCodePoint(s, i);
    if (cp < 0) return false;
    bool letter = (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || cp == '_' || cp == ':' ||
                  (cp >= 0xC0 && cp != 0xD7 && cp != 0xF7 && isXmlChar(cp) && cp != 0xFFFE);
    bool other = (cp >= '0' && cp <= '9') || cp == '-' || cp == '.' || cp == 0xB7;
    if (first ? !letter : !(letter || other)) return false;
    first = false;
  }
  return true;
}

namespace {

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
      default: out.append(s.substr(at, i - at));
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> xmlEscapeAttr(std::string_view s) { return xmlEscape(s, true); }
std::optional<std::string> xmlEscapeText(std::string_view s) { return xmlEscape(s, false); }

std::string htmlRefsToChars(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    size_t semi = s.find(';', i);
    if (semi == std::string_view::npos || semi - i > 12) {
      out += s[i];
      continue;
    }
    std::string_view ent = s.substr(i + 1, semi - i - 1);
    static const struct { const char* name; char ch; } named[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    bool done = false;
    for (const auto& n : named)
      if (ent == n.name) {
        out += n.ch;
        done = true;
      }
    if (!done && ent.size() > 1 && ent[0] == '#') {
      std::optional<uint64_t> cp = (ent[1] == 'x' || ent[1] == 'X')
                                       ? parseUInt64(ent.substr(2), 16)
                                       : parseUInt64(ent.substr(1), 10);
      if (cp && *cp > 0 && *cp <= 0x10FFFF && !(*cp >= 0xD800 && *cp <= 0xDFFF)) {
        appendUtf8(out, static_cast<unsigned long>(*cp));
        done = true;
      }
    }
    if (done)
      i = semi;
    else
      out += s[i];
  }
  return out;
}

std::string htmlEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Magnitude and sign of a whole text; false on anything but digits.
bool readNumber(std::string_view s, int radix, bool& negative, uint64_t& magnitude) {
  negative = false;
  magnitude = 0;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool hexPrefix = s.size() >= i + 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X');
  if (radix == 0) radix = hexPrefix ? 16 : 10;
  if (radix == 16 && hexPrefix) i += 2;
  if (i >= s.size()) return false;
  for (; i < s.size(); ++i) {
    int d = digitValue(s[i]);
    if (d >= radix) return false;
    if (magnitude > (UINT64_MAX - d) / radix) return false;
    magnitude = magnitude * radix + d;
  }
  return true;
}

}  // namespace

std::optional<int64_t> parseInt64(std::string_view s, int radix) {
  bool neg;
  uint64_t m;
  if (!readNumber(s, radix, neg, m)) return std::nullopt;
  if (neg) {
    if (m > static_cast<uint64_t>(INT64_MAX) + 1) return std::nullopt;
    return static_cast<int64_t>(0 - m);
  }
  // Hexadecimal texts may spell a full 64-bit pattern.
  if (m > static_cast<uint64_t>(INT64_MAX) && radix != 16 &&
      !(radix == 0 && s.size() > 2 && (s[1] == 'x' || s[1] == 'X')))
    return std::nullopt;
  return static_cast<int64_t>(m);
}

std::optional<uint64_t> parseUInt64(std::string_view s, int radix) {
  bool neg;
  uint64_t m;
  if (!readNumber(s, radix, neg, m) || neg) return std::nullopt;
  return m;
}

int compareIC(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    int x = tolower(static_cast<unsigned char>(a[i]));
    int y = tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool equalsIC(std::string_view a, std::string_view b) {
  return a.size() == b.size() && compareIC(a, b) == 0;
}

bool startsWithIC(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && equalsIC(s.substr(0, prefix.size()), prefix);
}

std::string toUpperAscii(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string toLowerAscii(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return out;
}

namespace {

unsigned long cyrLower(unsigned long cp) {
  if (cp >= 'A' && cp <= 'Z') return cp + 32;
  if (cp >= 0x410 && cp <= 0x42F) return cp + 32;
  if (cp >= 0x400 && cp <= 0x40F) return cp + 80;
  if (cp == 0x490) return 0x491;
  return cp;
}

unsigned long cyrUpper(unsigned long cp) {
  if (cp >= 'a' && cp <= 'z') return cp - 32;
  if (cp >= 0x430 && cp <= 0x44F) return cp - 32;
  if (cp >= 0x450 && cp <= 0x45F) return cp - 80;
  if (cp == 0x491) return 0x490;
  return cp;
}

std::string mapUtf8(std::string_view s, unsigned long (*f)(unsigned long)) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t at = i;
    long cp = nextCodePoint(s, i);
    if (cp < 0) {
      out += s[at];
      i = at + 1;
      continue;
    }
    appendUtf8(out, f(static_cast<unsigned long>(cp)));
  }
  return out;
}

}  // namespace

std::string toLowerUtf8(std::string_view s) { return mapUtf8(s, cyrLower); }
std::string toUpperUtf8(std::string_view s) { return mapUtf8(s, cyrUpper); }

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
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || separators.find(s[i]) != std::string_view::npos) {
      out.emplace_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
}

std::string toHex(const void* data, size_t len, bool upper) { return bin2hex(data, len, !upper); }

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
