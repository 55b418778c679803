// The SHA-2 round functions and the round itself, shared by the portable
// compression and the vector-schedule one (sha512_avx2.cpp), which inlines
// them into code compiled for BMI2 (rotations by RORX).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "cryptolib/common/byte_order.h"

namespace cryptolib::sha2_rounds {

using bytes::Rotr;

// A word stored big-endian as one byte swap and one store. Stored byte by
// byte, the eight words of a digest were vectorised by the compiler into
// some three hundred instructions, a third of a block's time on the SHA
// extensions.
template <typename Word>
inline void StoreBigEndianWord(uint8_t* p, Word v) {
  if constexpr (std::endian::native == std::endian::little) {
    if constexpr (sizeof(Word) == 4) {
      v = __builtin_bswap32(v);
    } else {
      v = __builtin_bswap64(v);
    }
  }
  std::memcpy(p, &v, sizeof(v));
}

// The sigma functions with the rotations nested, e.g. for SHA-256
// ROTR6(x ^ ROTR5(x ^ ROTR14(x))) = ROTR6(x) ^ ROTR11(x) ^ ROTR25(x): one copy
// of x instead of three on a two-operand instruction set.
template <typename Word>
struct TSha2Functions;

template <>
struct TSha2Functions<uint32_t> {
  static constexpr int kRounds = 64;
  static uint32_t Sigma0(uint32_t x) { return Rotr(x ^ Rotr(x ^ Rotr(x, 9), 11), 2); }
  static uint32_t Sigma1(uint32_t x) { return Rotr(x ^ Rotr(x ^ Rotr(x, 14), 5), 6); }
  static uint32_t sigma0(uint32_t x) { return Rotr(x ^ Rotr(x, 11), 7) ^ (x >> 3); }
  static uint32_t sigma1(uint32_t x) { return Rotr(x ^ Rotr(x, 2), 17) ^ (x >> 10); }
  static uint32_t Load(const uint8_t* p) { return bytes::LoadBe32(p); }
  static void Store(uint8_t* p, uint32_t v) { StoreBigEndianWord(p, v); }
};

template <>
struct TSha2Functions<uint64_t> {
  static constexpr int kRounds = 80;
  static uint64_t Sigma0(uint64_t x) { return Rotr(x ^ Rotr(x ^ Rotr(x, 5), 6), 28); }
  static uint64_t Sigma1(uint64_t x) { return Rotr(x ^ Rotr(x ^ Rotr(x, 23), 4), 14); }
  static uint64_t sigma0(uint64_t x) { return Rotr(x ^ Rotr(x, 7), 1) ^ (x >> 7); }
  static uint64_t sigma1(uint64_t x) { return Rotr(x ^ Rotr(x, 42), 19) ^ (x >> 6); }
  static uint64_t Load(const uint8_t* p) { return bytes::LoadBe64(p); }
  static void Store(uint8_t* p, uint64_t v) { StoreBigEndianWord(p, v); }
};

// One round with the state words named by position: only d and h change, and
// the next round takes the names one place on, so no word is moved. bc holds
// b ^ c; this round's a ^ b is the next round's b ^ c, which saves an
// operation in Maj(a, b, c) = b ^ ((a ^ b) & (b ^ c)).
// F gives Sigma0 and Sigma1.
template <class F, typename Word>
[[gnu::always_inline]] inline void Sha2Round(Word a, Word b, Word c, Word& d, Word e, Word f, Word g, Word& h,
                                             Word kw, Word& bc) {
  h += F::Sigma1(e) + (g ^ (e & (f ^ g))) + kw;
  d += h;
  const Word ab = a ^ b;
  h += F::Sigma0(a) + (b ^ (ab & bc));
  bc = ab;
}

}  // namespace cryptolib::sha2_rounds
