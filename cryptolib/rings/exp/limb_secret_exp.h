// The constant-time power on L 64-bit limbs for a secret exponent: fixed
// windows over a public bit length, the table of all 2^w powers read by a
// masked scan, one Montgomery square per bit and one product per window.
// No branch and no memory address depends on the exponent, the base or the
// modulus; only the lengths are public. The rings' fixed-exponent power and
// the RSA CRT halves (whose moduli are secret) both run on it.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/bignum/mont_limbs.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/wiped_scratch.h"
#include "cryptolib/rings/exp/limb_scan_avx2.h"

namespace cryptolib {

template <int L>
struct TLimbSecretExp {
  using u64 = limbs::u64;
  using Limbs = limbs::TMontLimbs<L>;
  static constexpr int32_t kMaxWidth = 6;

  // The power table, room for the widest window; on the heap, wiped after use.
  struct Scratch {
    u64 table[1 << kMaxWidth][L];
  };

  // The width with the fewest Montgomery products for a span of `bits`: 2^w
  // table entries, one product per window, and the scan, which reads 2^w
  // entries of L limbs per window (measured with MULX/ADX rows at 16 limbs,
  // an entry costs about a fifth of a limb's share of a product: 2^w / 5L
  // products' worth of work).
  static int32_t WidthFor(int32_t bits) {
    int32_t best = 1;
    double bestCost = 1e300;
    for (int32_t w = 1; w <= kMaxWidth; ++w) {
      const double windows = (bits + w - 1) / w;
      const double cost = (1 << w) + windows * (1.0 + (1 << w) / (5.0 * L));
      if (cost < bestCost) {
        bestCost = cost;
        best = w;
      }
    }
    return best;
  }

  // Bits pos ... pos + w - 1 of the exponent's `words` words; the position
  // is public.
  static u64 Digit(const uint32_t* e, int32_t words, int32_t pos, int32_t w) {
    const int32_t word = pos / 32;
    const int32_t shift = pos % 32;
    uint64_t v = e[word] >> shift;
    if (shift + w > 32 && word + 1 < words) v |= static_cast<uint64_t>(e[word + 1]) << (32 - shift);
    return v & ((u64{1} << w) - 1);
  }

  // out = table[index] by reading every entry under a mask. Two limbs a
  // 128-bit vector (SSE2 on x86-64), the selection kept in registers while
  // the entries stream past: the limb-at-a-time loop the compiler left
  // scalar cost as much as a Montgomery product for 16 entries of 16 limbs.
  // Where the processor has AVX2 and L is a multiple of 4, the 256-bit
  // twin of limb_scan_avx2.cpp reads the table in half the operations.
  static void Scan(u64* out, const u64* table, int32_t entries, u64 index) {
    if constexpr (L % 4 == 0) {
      if (limbs::ScanAvx2Usable()) return limbs::ScanTableAvx2(out, table, entries, L, index);
    }
    ScanPairs(out, table, entries, index);
  }

  // The scan in 128-bit vectors, for every L.
  static void ScanPairs(u64* out, const u64* table, int32_t entries, u64 index) {
    typedef u64 Pair __attribute__((vector_size(16)));
    Pair picked[L / 2 + 1] = {};
    for (int32_t j = 0; j < entries; ++j) {
      const u64 mask = limbs::MaskIfEqual(static_cast<u64>(j), index);
      const Pair both = {mask, mask};
      const u64* entry = table + static_cast<size_t>(j) * L;
#pragma GCC unroll 32
      for (int i = 0; i < L / 2; ++i) {
        Pair limbPair;
        std::memcpy(&limbPair, entry + 2 * i, sizeof limbPair);
        picked[i] |= limbPair & both;
      }
      // An odd count's last limb alone.
      if constexpr (L % 2 != 0) picked[L / 2][0] |= entry[L - 1] & mask;
    }
    std::memcpy(out, picked, sizeof(u64) * L);
    SecureWipe(picked, sizeof picked);
  }

  // acc = base^e in Montgomery form modulo m, for base and one (R mod m)
  // given in Montgomery form and an exponent below 2^bits (bits >= 1) of
  // `words` words. False, acc untouched, when the table cannot be allocated.
  // Defined below the class, so that a unit that sees the extern instance
  // does not compile its own copy.
  static bool Run(const u64* m, u64 m0inv, const u64* one, const u64* base, const uint32_t* e, int32_t words,
                  int32_t bits, u64* acc);
};

// Every square and product reduces fully. Steps that leave values below R
// and subtract m only on a carry out of R (the last product reducing fully)
// save the full subtraction's selection, yet measured 0.3 to 1% slower at 24
// and 32 limbs (the power over a full-length exponent, the two step sets
// alternating in one process, best of 100 calls, one pinned core): the CRT
// halves' top limbs are full, so values below 2m would not fit a spare bit.
template <int L>
bool TLimbSecretExp<L>::Run(const u64* m, u64 m0inv, const u64* one, const u64* base, const uint32_t* e,
                            int32_t words, int32_t bits, u64* acc) {
  TWipedScratch<Scratch> scratch;
  if (!scratch) return false;
  u64* table = &scratch->table[0][0];
  const int32_t w = WidthFor(bits);
  const int32_t entries = 1 << w;
  std::memcpy(table, one, sizeof(u64) * L);
  std::memcpy(table + L, base, sizeof(u64) * L);
  for (int32_t j = 2; j < entries; ++j) {
    u64* entry = table + static_cast<size_t>(j) * L;
    Limbs::Mul(entry, entry - L, table + L, m, m0inv);
  }
  u64 factor[L];
  const int32_t windows = (bits + w - 1) / w;
  Scan(acc, table, entries, Digit(e, words, (windows - 1) * w, w));
  for (int32_t k = windows - 2; k >= 0; --k) {
    for (int32_t s = 0; s < w; ++s) Limbs::Sqr(acc, acc, m, m0inv);
    Scan(factor, table, entries, Digit(e, words, k * w, w));
    Limbs::Mul(acc, acc, factor, m, m0inv);
  }
  SecureWipe(factor, sizeof factor);
  return true;
}

}  // namespace cryptolib

// Limb counts compiled once, in limb_secret_exp.cpp: those of the ring sizes
// (256 to 16384 bits), which include the halves of every RSA size. Other
// counts are instantiated where they are used.
#define VY_LIMB_SECRET_EXP_LIMBS(X) \
  X(4) X(8) X(12) X(16) X(24) X(32) X(48) X(56) X(60) X(64) X(112) X(120) X(128) X(240) X(256)
#define VY_EXTERN_LIMB_SECRET_EXP(L) extern template struct cryptolib::TLimbSecretExp<L>;
VY_LIMB_SECRET_EXP_LIMBS(VY_EXTERN_LIMB_SECRET_EXP)
#undef VY_EXTERN_LIMB_SECRET_EXP
