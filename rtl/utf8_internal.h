// Internal helpers of the runtime: UTF-8 decoding and case folding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rtl_internal {

// Decodes one character at s[i] (n bytes available); advances i. Invalid
// bytes decode as themselves (0x80..0xFF) one at a time.
uint32_t utf8Next(const char* s, size_t n, size_t& i);
void utf8Append(std::string& out, uint32_t cp);
uint32_t foldLower(uint32_t cp);
uint32_t foldUpper(uint32_t cp);
// Case-folded text (lower case).
std::string foldCase(const char* s, size_t n);
// iconv-based conversions; unmappable characters become '?'.
std::string iconvConvert(const char* to, const char* from, const char* s, size_t n, bool* lossless);

}  // namespace rtl_internal
