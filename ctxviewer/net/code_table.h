// A table of numbers and their texts, as the CA client's code texts and the
// downloader's error names and reason phrases keep them.
#pragma once

#include <cstddef>
#include <cstdint>

struct TCodeText {
  uint32_t code;
  const char* text;
};

// The text of the code in the table, or `missing`.
template <size_t N>
const char* codeTextIn(const TCodeText (&table)[N], uint32_t code, const char* missing) {
  for (const TCodeText& row : table)
    if (row.code == code) return row.text;
  return missing;
}
