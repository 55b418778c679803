// Free text helpers: character and pattern replacement, comma lists, HTML
// character references, white space, case, wide <-> 8-bit, encodings, hex,
// Base64, wildcard masks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/TCString.h"

// Replaces every `from` by `to` in a zero-terminated text; returns the count.
RTL_API int changeChar(char* text, char from, char to);
// Replaces every occurrence of pattern by replacement; returns the count.
RTL_API int tcsReplaceString(TCString& text, const char* pattern, const char* replacement,
                             bool ignoreCase = false);
// Comma lists: "a,b,c". Removes the item (compared after trimming, case not
// significant) from the list; the remaining items keep their order and are
// joined with the separator. Returns the number of items removed.
RTL_API int subtractCommaString(TCString& list, const char* item, char separator = ',');
// Removes every item of the comma list `items` from `list`.
RTL_API int subtractCommaStrings(TCString& list, const char* items, char separator = ',');
// HTML character references (&amp; &lt; &gt; &quot; &apos; &nbsp; &#NNN; &#xHH;)
// to characters (UTF-8); unknown references stay as they are.
RTL_API TCString& htm2chrStr(TCString& text);
RTL_API TCString htm2chrStr(const char* text);
// The reverse: & < > " ' as references (for HTML views of outside data).
RTL_API TCString chr2htmStr(const char* text);
// Upper-cases a zero-terminated UTF-8 text in place (ASCII and Cyrillic); returns text.
RTL_API char* strUpper(char* text);
RTL_API char* strLower(char* text);
// Removes every occurrence of the character in place; returns the count.
RTL_API int removeChar(char* text, char c);
// Removes every blank, tab, CR and LF (anywhere) in place; returns text.
RTL_API char* removeWhites(char* text);
RTL_API TCString& removeWhites(TCString& text);

// Case-folded comparison of UTF-8 texts (ASCII + Cyrillic); 0 = equal.
RTL_API int strCompareIC(const char* a, const char* b);
RTL_API int strCompareIC(const char* a, const char* b, size_t n);
// One UTF-8 character upper/lower (code point in, code point out).
RTL_API uint32_t rtlUpperChar(uint32_t cp);
RTL_API uint32_t rtlLowerChar(uint32_t cp);

// Wide (wchar_t = UTF-32 on Linux) <-> UTF-8.
// wc2ch: writes at most outSize-1 bytes (whole characters) and a zero; returns the length.
RTL_API int wc2ch(const wchar_t* text, char* out, int outSize);
RTL_API TCString wc2ch(const wchar_t* text, int len = -1);
RTL_API int ch2wc(const char* text, wchar_t* out, int outSize);
RTL_API std::wstring ch2wc(const char* text, int len = -1);
// UTF-16 (e.g. BMPString content, big-endian when bigEndian) -> UTF-8.
RTL_API TCString utf16ToUtf8(const uint8_t* data, size_t len, bool bigEndian = true);

// Encodings. Windows-1251 exists only at exact-byte places (see TCString.h).
RTL_API std::string toCP1251(const char* utf8, int len = -1);     // '?' for unmappable
RTL_API std::string fromCP1251(const char* bytes, int len = -1);  // -> UTF-8
// Exact conversion: false (out unspecified) for malformed UTF-8 or a
// character the code page cannot hold.
RTL_API bool toCP1251Exact(const char* utf8, size_t len, std::string& out);
RTL_API bool isValidUtf8(const char* s, size_t len);
// One UTF-8 character at s[i] (n bytes available); advances i. -1, with i
// unchanged, for a malformed one (overlongs and surrogates included).
RTL_API long utf8CharAt(const char* s, size_t n, size_t& i);
// Appends one code point as UTF-8.
RTL_API void utf8AppendChar(std::string& out, uint32_t cp);
// UTF-8 normalisation (the 8-bit <-> UTF-8 conversions): valid UTF-8 is
// kept, other input is read as Windows-1251.
RTL_API TCString utf8_encode(const char* text, int len = -1);
RTL_API TCString utf8_decode(const char* text, int len = -1);

// Hex text to bytes: number of bytes written, -1 for a bad text or a short buffer.
RTL_API int hex2bin(const char* hex, void* out, int outSize);
RTL_API std::string bin2hex(const void* data, size_t len, bool lowerCase = false);
// Base64 (RFC 4648 with padding).
RTL_API std::string base64Encode(const void* data, size_t len);
RTL_API bool base64Decode(const char* text, size_t len, std::vector<uint8_t>& out);

// Wildcard masks: '*' any run of characters, '?' one character (UTF-8 aware).
// The whole text must match. A mask may list several alternatives separated by
// ';' (true when any matches). containsMaskIC folds case (ASCII + Cyrillic).
RTL_API bool containsMask(const char* text, const char* mask);
RTL_API bool containsMaskIC(const char* text, const char* mask);
