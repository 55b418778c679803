#include "cryptolib/rng/gost28147_drbg_chain.h"

#include "cryptolib/common/byte_order.h"
#include "cryptolib/common/cpu_features.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/rng/gost28147_drbg_permutes.h"
#include "cryptolib/rng/gost28147_drbg_shuffles.h"

namespace cryptolib {

namespace {

using bytes::LoadLe32;
using bytes::Rotr;
using bytes::StoreLe32;

template <bool Bmi2>
[[gnu::always_inline]] inline uint64_t ShiftRight(uint64_t value, uint64_t count) {
#if defined(__x86_64__)
  if constexpr (Bmi2) {
    // SHRX takes the count's low six bits itself; written out, as the
    // compiler keeps a mask it cannot see is redundant.
    uint64_t out;
    asm("shrxq %2, %1, %0" : "=r"(out) : "r"(value), "r"(count));
    return out;
  }
#endif
  return value >> (count & 63);
}

// One round, b ^= rotl11(S(a + k)), on the S-box's 64-bit rows: nibble j of
// the sum picks its entry of row j by a shift of four times its value (no
// memory read at an address the data chooses). The round is bound by the
// number of its instructions, most of them shifts, so it does without the
// ones it can:
// - the sum is formed four times over (k4 = 4k, one LEA) and masked twice,
//   to its even and to its odd nibbles: nibble j's shift count is then its
//   masked value moved down by 4j, with the neighbour below cleared (a SHRX
//   reads only its count's low six bits), no mask per nibble; the sum's
//   carry lands above every count;
// - the rotation by 11 is folded into the shift that places each entry.
// The combining tree is pinned by empty statements: left alone, the compiler
// rewrites it as a chain of ORs.
template <bool Bmi2>
[[gnu::always_inline]] inline void Round(const uint64_t* rows, uint32_t a, uint32_t& b, uint64_t k4) {
  const uint64_t sum4 = k4 + (uint64_t(a) << 2);
  const uint64_t counts[2] = {sum4 & 0x3C3C3C3Cull, sum4 & 0x3C3C3C3C0ull};
  uint32_t e[8];
#pragma GCC unroll 8
  for (int j = 0; j < 8; ++j) e[j] = uint32_t(ShiftRight<Bmi2>(rows[j], counts[j & 1] >> (4 * j))) & 0xF;
  // Entry j goes to bits 4j + 11 modulo 32; entry 5 straddles the top.
  uint32_t p0 = (e[0] << 11) | (e[1] << 15), p1 = (e[2] << 19) | (e[3] << 23);
  uint32_t p2 = (e[4] << 27) | Rotr(e[5], 1), p3 = (e[6] << 3) | (e[7] << 7);
  asm("" : "+r"(p0), "+r"(p1), "+r"(p2), "+r"(p3));
  b ^= (p0 | p1) ^ (p2 | p3);
}

// The 32-round encryption cycle: the key words in order three times, then in
// reverse. Odd rounds update b from a, even rounds a from b.
template <bool Bmi2>
[[gnu::always_inline]] inline void Encipher(const uint64_t* rows, const uint64_t* k, uint32_t& a, uint32_t& b) {
#pragma GCC unroll 3
  for (int pass = 0; pass < 3; ++pass) {
#pragma GCC unroll 4
    for (int i = 0; i < 8; i += 2) {
      Round<Bmi2>(rows, a, b, k[i]);
      Round<Bmi2>(rows, b, a, k[i + 1]);
    }
  }
#pragma GCC unroll 4
  for (int i = 0; i < 8; i += 2) {
    Round<Bmi2>(rows, a, b, k[7 - i]);
    Round<Bmi2>(rows, b, a, k[6 - i]);
  }
}

// The blocks as two little-endian words each; an encryption of the block
// (a, b) gives the block (b, a) after the cycle.
template <bool Bmi2>
[[gnu::always_inline]] inline void RunChain(const CGOST2814789& cipher, const uint8_t i[8], uint8_t v[8], uint8_t x[8],
                                            uint8_t* out, uint32_t count) {
  const uint64_t* rows = cipher.rows;
  uint64_t k[8];
  for (int j = 0; j < 8; ++j) k[j] = uint64_t(cipher.key[j]) << 2;
  const uint32_t i1 = LoadLe32(i), i2 = LoadLe32(i + 4);
  uint32_t v1 = LoadLe32(v), v2 = LoadLe32(v + 4);
  uint32_t x1 = LoadLe32(x), x2 = LoadLe32(x + 4);
  for (uint32_t n = 0; n < count; ++n) {
    uint32_t byte = 0;
    for (int bit = 0; bit < 8; ++bit) {
      uint32_t a = i1 ^ v1, b = i2 ^ v2;
      Encipher<Bmi2>(rows, k, a, b);
      x1 = b;
      x2 = a;
      a = i1 ^ x1;
      b = i2 ^ x2;
      Encipher<Bmi2>(rows, k, a, b);
      v1 = b;
      v2 = a;
      byte = (byte << 1) | (x1 & 1);
    }
    out[n] = uint8_t(byte);
  }
  StoreLe32(v, v1);
  StoreLe32(v + 4, v2);
  StoreLe32(x, x1);
  StoreLe32(x + 4, x2);
  SecureWipe(k, sizeof k);
}

// Compiled once for BMI2, whose SHRX takes its count from any register (the
// plain shift takes it from CL alone, so the eight lookups of a round would
// queue on that register), and once for any processor.
#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("bmi2")]] void ChainBmi2(const CGOST2814789& cipher, const uint8_t i[8], uint8_t v[8], uint8_t x[8],
                                       uint8_t* out, uint32_t count) {
  RunChain<true>(cipher, i, v, x, out, count);
}
#endif

void ChainPlain(const CGOST2814789& cipher, const uint8_t i[8], uint8_t v[8], uint8_t x[8], uint8_t* out,
                uint32_t count) {
  RunChain<false>(cipher, i, v, x, out, count);
}

}  // namespace

bool Gost28147DrbgFormAvailable(Gost28147DrbgForm form) {
  switch (form) {
    case Gost28147DrbgForm::kPermutes: return Gost28147DrbgPermutesAvailable();
    case Gost28147DrbgForm::kShuffles: return Gost28147DrbgShufflesAvailable();
    case Gost28147DrbgForm::kRowsBmi2: {
#if defined(__x86_64__) || defined(__i386__)
      static const bool bmi2 = CpuHas(CpuFeature::kBmi2);
      return bmi2;
#else
      return false;
#endif
    }
    case Gost28147DrbgForm::kRowsPlain: return true;
  }
  return false;
}

void Gost28147DrbgBytesIn(Gost28147DrbgForm form, const CGOST2814789& cipher, const uint8_t i[8], uint8_t v[8],
                          uint8_t x[8], uint8_t* out, uint32_t count) {
  switch (form) {
    case Gost28147DrbgForm::kPermutes: return Gost28147DrbgBytesPermutes(cipher, i, v, x, out, count);
    case Gost28147DrbgForm::kShuffles: return Gost28147DrbgBytesShuffles(cipher, i, v, x, out, count);
#if defined(__x86_64__) || defined(__i386__)
    case Gost28147DrbgForm::kRowsBmi2: return ChainBmi2(cipher, i, v, x, out, count);
#else
    case Gost28147DrbgForm::kRowsBmi2: break;
#endif
    case Gost28147DrbgForm::kRowsPlain: break;
  }
  ChainPlain(cipher, i, v, x, out, count);
}

void Gost28147DrbgBytes(const CGOST2814789& cipher, const uint8_t i[8], uint8_t v[8], uint8_t x[8], uint8_t* out,
                        uint32_t count) {
  static const Gost28147DrbgForm form = Gost28147DrbgFormAvailable(Gost28147DrbgForm::kPermutes)
                                            ? Gost28147DrbgForm::kPermutes
                                        : Gost28147DrbgFormAvailable(Gost28147DrbgForm::kShuffles)
                                            ? Gost28147DrbgForm::kShuffles
                                        : Gost28147DrbgFormAvailable(Gost28147DrbgForm::kRowsBmi2)
                                            ? Gost28147DrbgForm::kRowsBmi2
                                            : Gost28147DrbgForm::kRowsPlain;
  Gost28147DrbgBytesIn(form, cipher, i, v, x, out, count);
}

}  // namespace cryptolib
