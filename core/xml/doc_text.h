// Text helpers shared by the document models (XML, JSON, configuration files,
// edit descriptors): UTF-8 checks, the Windows-1251 code page, XML escaping,
// strict number reading and small string utilities. Strings are UTF-8 inside.
// The code page, HTML references, number reading and case folding are the
// runtime's (rtl/textutil.h, rtl/TCString.h); these are their forms for
// string views and optional results.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vydoc {

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool isValidUtf8(std::string_view s);
// Bytes of the longest prefix of s of at most maxBytes that ends on a
// character boundary.
size_t utf8PrefixLength(std::string_view s, size_t maxBytes);

// Windows-1251 bytes to UTF-8. The one byte the code page leaves undefined
// (0x98) becomes '?'.
std::string cp1251ToUtf8(std::string_view s);

// UTF-8 to Windows-1251. A character the code page cannot hold is written as
// a numeric character reference when xmlCharRefs is set; otherwise the
// conversion fails. Fails on malformed UTF-8.
std::optional<std::string> utf8ToCp1251(std::string_view s, bool xmlCharRefs = false);

// Decodes one UTF-8 character at s[i]; advances i. Returns -1 on malformed input.
long nextCodePoint(std::string_view s, size_t& i);
void appendUtf8(std::string& out, unsigned long cp);

// XML 1.0 allows these characters in a document (as text or by reference).
bool isXmlChar(unsigned long cp);
// A name a serializer may write as an element or attribute name.
bool isXmlName(std::string_view s);

// Escapes for attribute values (between double quotes) and element text.
// Both fail (nullopt) when the text holds a character XML 1.0 cannot carry.
std::optional<std::string> xmlEscapeAttr(std::string_view s);
std::optional<std::string> xmlEscapeText(std::string_view s);

// Character references and the five named entities back to characters, as
// HTML-escaped texts use them; anything unknown is kept.
std::string htmlRefsToChars(std::string_view s);
// Escapes & < > " ' for insertion into HTML.
std::string htmlEscape(std::string_view s);

// Whole-text integer reading: optional sign, digits of the radix (radix 0:
// "0x" prefix means 16, else 10; radix 16 also accepts a "0x" prefix).
std::optional<int64_t> parseInt64(std::string_view s, int radix);
std::optional<uint64_t> parseUInt64(std::string_view s, int radix);

// Case-folded comparisons (ASCII and Cyrillic).
bool equalsIC(std::string_view a, std::string_view b);
bool startsWithIC(std::string_view s, std::string_view prefix);
int compareIC(std::string_view a, std::string_view b);
std::string toUpperAscii(std::string_view s);
std::string toLowerAscii(std::string_view s);
// Lower and upper case for ASCII, Latin-1 and Cyrillic letters.
std::string toLowerUtf8(std::string_view s);
std::string toUpperUtf8(std::string_view s);

bool isBlank(char c);  // tab, LF, CR, space
std::string trim(std::string_view s);
std::string rTrim(std::string_view s);
// Splits at any of the separator characters; empty items are kept.
std::vector<std::string> split(std::string_view s, std::string_view separators);
void replaceAll(std::string& s, std::string_view from, std::string_view to);

std::string toHex(const void* data, size_t len, bool upper = true);
std::optional<std::string> fromHex(std::string_view hex);

}  // namespace vydoc
