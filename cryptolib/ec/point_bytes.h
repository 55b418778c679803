// The byte forms of an affine point's two coordinates that every point class
// writes alike: each coordinate as its L low bytes, least significant first
// (the image of its little-endian words).
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "cryptolib/common/hex_dump.h"
#include "cryptolib/common/status.h"

namespace cryptolib::point_bytes {

// x then y, after the form byte 0x04 when prefix is 1. A missing buffer or a
// short length gives kBadLength with the length needed.
inline int32_t GetEncoded(const uint32_t* x, const uint32_t* y, uint32_t L, uint8_t* out, uint32_t* length,
                          uint8_t prefix) {
  if (length == nullptr) return kNullPointer;
  const uint32_t need = 2 * L + (prefix == 1 ? 1 : 0);
  if (out == nullptr || *length < need) {
    *length = need;
    return kBadLength;
  }
  uint8_t* p = out;
  if (prefix == 1) *p++ = 4;
  std::memcpy(p, x, L);
  std::memcpy(p + L, y, L);
  *length = need;
  return kOk;
}

// Each coordinate into its own buffer: kBadLength (both lengths set to L)
// when either is short, kNullPointer for a missing buffer (x is written when
// only y's is missing).
inline int32_t GetCoordinates(const uint32_t* x, const uint32_t* y, uint32_t L, uint8_t* xOut, uint32_t* xLength,
                              uint8_t* yOut, uint32_t* yLength) {
  if (xLength == nullptr || yLength == nullptr) return kNullPointer;
  if (*xLength < L || *yLength < L) {
    *xLength = L;
    *yLength = L;
    return kBadLength;
  }
  *xLength = L;
  if (xOut == nullptr) return kNullPointer;
  std::memcpy(xOut, x, L);
  *yLength = L;
  if (yOut == nullptr) return kNullPointer;
  std::memcpy(yOut, y, L);
  return kOk;
}

// True when the bytes of a coordinate string beyond valueWords words are
// all zero, so that the number fits.
inline bool FitsWords(const uint8_t* bytes, uint32_t length, int valueWords) {
  uint8_t extra = 0;
  for (uint32_t i = 4u * static_cast<uint32_t>(valueWords); i < length; ++i) extra |= bytes[i];
  return extra == 0;
}

// words (count of them) := the little-endian bytes, zero-extended; bytes
// beyond the words are not read.
inline void StoreWords(uint32_t* words, int count, const uint8_t* bytes, uint32_t length) {
  std::memset(words, 0, sizeof(uint32_t) * count);
  for (uint32_t i = 0; i < length && i / 4 < static_cast<uint32_t>(count); ++i)
    words[i / 4] |= static_cast<uint32_t>(bytes[i]) << (8 * (i % 4));
}

// The L low bytes of a coordinate as HexDump writes them: in memory order
// (least significant first) or reversed, with line breaks and a separator
// as HexDump takes them.
inline void PrintHex(std::ostream& out, const uint32_t* words, uint32_t L, uint8_t reverse, uint8_t lineBreaks,
                     int8_t separator) {
  std::vector<uint8_t> bytes(L);
  for (uint32_t i = 0; i < L; ++i) bytes[i] = static_cast<uint8_t>(words[i / 4] >> (8 * (i % 4)));
  uint32_t capacity = 0;
  HexDump(bytes.data(), L, nullptr, &capacity, reverse, lineBreaks, separator);
  std::string text(capacity, '\0');
  if (HexDump(bytes.data(), L, text.data(), &capacity, reverse, lineBreaks, separator)) out << text.c_str();
}

}  // namespace cryptolib::point_bytes
