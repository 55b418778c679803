// One record of a built-in curve table: the domain parameters of a binary or
// prime Weierstrass curve as little-endian byte strings (least significant
// byte first), and the stored fixed-base comb table of its base point, if it
// has one (1020 points, x then y, each coordinate ceil(m/8) bytes).
#pragma once

#include <cstdint>
#include <cstring>

namespace cryptolib {

struct SECByteString {
  const uint8_t* data;
  uint32_t length;
};

struct SECCommonSystemParams {
  uint32_t m;  // field degree, also the key size in bits
  uint32_t a;  // the small coefficient a
  SECByteString b;
  uint32_t h;  // cofactor
  SECByteString px;
  SECByteString py;
  SECByteString n;  // order of the base point
  SECByteString f;  // field polynomial: bit i is the coefficient of t^i
  const uint8_t* fixedBaseTable;
};

// words (count of them) = the little-endian byte string, zero-extended;
// false, words untouched, when it does not fit.
inline bool LoadLittleEndian(uint32_t* words, int count, const uint8_t* bytes, uint32_t length) {
  if (length > 4u * static_cast<uint32_t>(count)) return false;
  std::memset(words, 0, sizeof(uint32_t) * count);
  for (uint32_t i = 0; i < length; ++i) words[i / 4] |= static_cast<uint32_t>(bytes[i]) << (8 * (i % 4));
  return true;
}

}  // namespace cryptolib
