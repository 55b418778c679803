// Strumok's non-linear transform T and its multiplications by alpha and
// alpha^-1 without a table read at an address taken from the state.
//
// T(x) = XOR over bytes j of x of column j of the matrix times S(j mod 4)(x_j).
// Two forms compute it, both for any S-boxes and matrix:
// - the vector form (AVX2, or AVX-512 BW): each 128-bit lane holds one
//   S-box's 16-byte rows, and every entry is reached by byte shuffles over
//   the rows, each shuffle
//   used only where a saturating add leaves its index below 0x80 (so the
//   rows are stored as differences that sum to the entry); the matrix
//   product adds the constant products of the S-box output's set bits,
//   selected by masks;
// - the portable form (64-bit words): each S-box is read whole, eight
//   entries a word, and the wanted word kept by a mask; the matrix product
//   is the same sum of masked constant products.
// The multiplications by alpha are GF(2)-linear in the one byte they read,
// so they are sums of masked products of its bits as well.
#pragma once

#include <cstdint>

namespace cryptolib {

// What the transforms read, built from the public S-boxes and matrix.
struct StrumokCtTables {
  // The portable form: S-box k as 32 words of 8 entries, entry 8i + b in
  // byte b of word i; column j's products: byte r of columnBits[j][k] is
  // x^k * matrix[r][j].
  uint64_t sboxWords[4][32];
  uint64_t columnBits[8][8];
  // The vector forms: 128-bit lane L of 64 bytes (two AVX2 vectors, or one
  // AVX-512 vector) serves S-box L, its low 8 bytes byte j = L of x and its
  // high 8 bytes byte j + 4, byte r of each half giving output byte r.
  // rows[8 * half + K]: the differences of row K of the half (entries
  // 128 * half + 16K ..) with the next row, the last row itself.
  alignas(16) uint8_t rows[16][64];
  // terms[k]: x^k * matrix[r][j] at the byte serving (j, r).
  alignas(16) uint8_t terms[8][64];
};

void BuildStrumokCtTables(const uint8_t sboxes[1024], const uint8_t matrix[64], StrumokCtTables& tables);

// True when the processor has AVX2 and the portable code is not forced.
// Read once per process.
bool StrumokVectorInUse();

uint64_t StrumokTransformPortable(const StrumokCtTables& tables, uint64_t x);
// Callers check StrumokVectorInUse() first.
uint64_t StrumokTransformVector(const StrumokCtTables& tables, uint64_t x);
// Two words at once (y0 = T(x0), y1 = T(x1)): the clockings' transforms come
// in independent pairs, and one pass over the rows serves both.
void StrumokTransformVectorPair(const StrumokCtTables& tables, uint64_t x0, uint64_t x1, uint64_t& y0,
                                uint64_t& y1);

// The pair on AVX-512 (F and BW), the two AVX2 vectors as one, where the
// processor has it and the portable code is not forced; callers check
// StrumokWideVectorInUse() first. Valgrind's processor lacks AVX-512, so the
// memcheck cases run the AVX2 form; this one is the same sequence of byte
// shuffles, saturating adds, XORs and mask selects on the data, with the
// rows and products read at fixed addresses, and no branch.
bool StrumokWideVectorInUse();
void StrumokTransformWideVectorPair(const StrumokCtTables& tables, uint64_t x0, uint64_t x1, uint64_t& y0,
                                    uint64_t& y1);
// f = a(s0) ^ ainv(s11) and fNext = a(s0Next) ^ ainv(s11Next) on AVX-512:
// each bit of the two bytes read selects its product word by a mask.
void StrumokFeedbackWidePair(uint64_t s0, uint64_t s11, uint64_t s0Next, uint64_t s11Next, uint64_t& f,
                             uint64_t& fNext);

// Multiplication by alpha = y and by alpha^-1 in GF(2^64) = GF(2^8)[y] / P(y),
// P(y) = y^8 + D7 y^7 + 3F y^6 + 04 y^5 + 12 y^4 + 5E y^3 + 04: the byte that
// leaves the word comes back as its products with these bytes (b * y^8 mod P,
// and b * y^-1 for the byte shifted out at the bottom).
inline constexpr uint8_t kStrumokAlphaBytes[8] = {0x04, 0x00, 0x00, 0x5E, 0x12, 0x04, 0x3F, 0xD7};
inline constexpr uint8_t kStrumokInverseAlphaBytes[8] = {0x00, 0x00, 0x99, 0x8A, 0x01, 0xC6, 0xFC, 0x47};

namespace strumok_detail {

// Product in GF(2^8) modulo x^8 + x^4 + x^3 + x^2 + 1, for the constants below.
constexpr uint8_t ConstantProduct(uint8_t a, uint8_t b) {
  uint8_t p = 0;
  for (int i = 0; i < 8; ++i, b >>= 1) {
    p = uint8_t(p ^ (a & (0 - (b & 1))));
    a = uint8_t((a << 1) ^ (0x1D & (0 - (a >> 7))));
  }
  return p;
}

// Word k: byte j = x^k * bytes[j]. The product with a byte b is the XOR of
// the words of its set bits.
struct BitProductWords {
  uint64_t words[8];
  constexpr explicit BitProductWords(const uint8_t (&bytes)[8]) : words() {
    for (uint32_t k = 0; k < 8; ++k)
      for (uint32_t j = 0; j < 8; ++j) words[k] |= uint64_t(ConstantProduct(uint8_t(1u << k), bytes[j])) << (8 * j);
  }
};

inline constexpr BitProductWords kAlphaWords(kStrumokAlphaBytes);
inline constexpr BitProductWords kInverseAlphaWords(kStrumokInverseAlphaBytes);

}  // namespace strumok_detail

// XOR of words[k] over the set bits k of the byte b, without a branch.
inline uint64_t SumOfBitProducts(const uint64_t words[8], uint64_t b) {
  uint64_t v = 0;
#pragma GCC unroll 8
  for (uint32_t k = 0; k < 8; ++k) v ^= words[k] & (0 - ((b >> k) & 1));
  return v;
}

// x * alpha and x * alpha^-1.
inline uint64_t StrumokMulAlpha(uint64_t x) {
  return (x << 8) ^ SumOfBitProducts(strumok_detail::kAlphaWords.words, x >> 56);
}
inline uint64_t StrumokDivAlpha(uint64_t x) {
  return (x >> 8) ^ SumOfBitProducts(strumok_detail::kInverseAlphaWords.words, x & 0xFF);
}

}  // namespace cryptolib
