// Constant-time exponentiation of the Montgomery rings for secret exponents
// (a private exponent, or one CRT half of it, fixed in the ring).
//
// Fixed windows over exactly the modulus's bit length: the table holds all
// 2^w powers a^0 ... a^(2^w - 1) in Montgomery form, every window costs w
// squares and one product, and the entry for a window is read by a masked
// scan over the whole table. No branch and no memory address depends on the
// exponent's bits; the number of steps depends on the modulus's length only.
// The results are those of every other exponentiation of the rings.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/wiped_scratch.h"
#include "cryptolib/rings/exp/mont_exp.h"
#include "cryptolib/rings/exp/mont_kernels.h"

namespace cryptolib {

template <class Ring>
struct TMontSecretExp {
  using M = TMontgomery<Ring>;
  using T = typename M::T;
  static constexpr int kWords = M::kWords;
  static constexpr int kValueWords = M::kValueWords;
  static constexpr int kLimbs = M::kLimbs;
  static constexpr int32_t kMaxWidth = 6;
  using Limbs = typename M::Limbs;
  using u64 = limbs::u64;

  // The power table, room for the widest window; on the heap, wiped after use.
  struct Scratch {
    u64 table[1 << kMaxWidth][kLimbs];
  };

  // The width with the fewest Montgomery products for a span of `bits`: 2^w
  // table entries, one product per window, and the scan, which reads 2^w
  // entries of L limbs per window (about 2^w / 2L products' worth of work).
  static int32_t WidthFor(int32_t bits) {
    int32_t best = 1;
    double bestCost = 1e300;
    for (int32_t w = 1; w <= kMaxWidth; ++w) {
      const double windows = (bits + w - 1) / w;
      const double cost = (1 << w) + windows * (1.0 + (1 << w) / (2.0 * kLimbs));
      if (cost < bestCost) {
        bestCost = cost;
        best = w;
      }
    }
    return best;
  }

  // Bits pos ... pos + w - 1 of the exponent words; the position is public.
  static u64 Digit(const uint32_t* e, int32_t pos, int32_t w) {
    const int32_t word = pos / 32;
    const int32_t shift = pos % 32;
    uint64_t v = e[word] >> shift;
    if (shift + w > 32 && word + 1 < kWords) v |= static_cast<uint64_t>(e[word + 1]) << (32 - shift);
    return v & ((u64{1} << w) - 1);
  }

  // out = table[index] by reading every entry under a mask.
  static void Scan(u64* out, const u64* table, int32_t entries, u64 index) {
    std::memset(out, 0, sizeof(u64) * kLimbs);
    for (int32_t j = 0; j < entries; ++j) {
      const u64 mask = limbs::MaskIfEqual(static_cast<u64>(j), index);
      const u64* entry = table + static_cast<size_t>(j) * kLimbs;
      for (int i = 0; i < kLimbs; ++i) out[i] |= entry[i] & mask;
    }
  }

  // True when the exponent has a bit at or above position `bits`. Reads only
  // the words there, never the exponent's lower bits.
  static bool Exceeds(const uint32_t* e, int32_t bits) {
    const int32_t word = bits / 32;
    uint32_t high = word < kWords ? e[word] >> (bits % 32) : 0;
    for (int32_t i = word + 1; i < kWords; ++i) high |= e[i];
    return high != 0;
  }

  // r = a^e mod m for an exponent below 2^bits, bits >= 1. The ring must be
  // usable. False, with r untouched, when the table cannot be allocated.
  static bool Run(const Ring& ring, const T& a, const uint32_t* e, int32_t bits, T& r) {
    TWipedScratch<Scratch> scratch;
    if (!scratch) return false;
    u64* table = &scratch->table[0][0];
    const int32_t w = WidthFor(bits);
    const int32_t entries = 1 << w;
    const typename M::Context ctx(ring);
    alignas(16) uint32_t words[kWords];
    M::One(ring, words);
    limbs::Load(table, words, kValueWords);
    M::Enter(ring, a, words);
    limbs::Load(table + kLimbs, words, kValueWords);
    for (int32_t j = 2; j < entries; ++j) {
      u64* entry = table + static_cast<size_t>(j) * kLimbs;
      Limbs::Mul(entry, entry - kLimbs, table + kLimbs, ctx.m, ctx.m0inv);
    }

    u64 acc[kLimbs];
    u64 factor[kLimbs];
    const int32_t windows = (bits + w - 1) / w;
    Scan(acc, table, entries, Digit(e, (windows - 1) * w, w));
    for (int32_t k = windows - 2; k >= 0; --k) {
      for (int32_t s = 0; s < w; ++s) Limbs::Sqr(acc, acc, ctx.m, ctx.m0inv);
      Scan(factor, table, entries, Digit(e, k * w, w));
      Limbs::Mul(acc, acc, factor, ctx.m, ctx.m0inv);
    }
    // Out of Montgomery form: the product with 1.
    std::memset(factor, 0, sizeof factor);
    factor[0] = 1;
    Limbs::Mul(acc, acc, factor, ctx.m, ctx.m0inv);
    limbs::Store(r.w, acc, kValueWords);
    r.w[kValueWords] = 0;

    SecureWipe(acc, sizeof acc);
    SecureWipe(factor, sizeof factor);
    SecureWipe(words, sizeof words);
    return true;
  }

  // r = a^exponent mod m for the ring's fixed exponent. A refused ring, a
  // ring without an exponent, an exponent reaching past the modulus's bit
  // length (never a private exponent, which lies below the modulus) and a
  // failed table allocation take the general path and its answers.
  static void PowFixed(const Ring& ring, const T& a, T& r) {
    if (ring.IsUsable() && ring.hasExponent == 1 && !Exceeds(ring.exponent.w, ring.bitLength) &&
        Run(ring, a, ring.exponent.w, ring.bitLength, r)) {
      return;
    }
    MontPowFixed(ring, a, r);
  }
};

// r = a^exponent mod m in constant time for the ring's fixed exponent.
template <class Ring>
void MontSecretPowFixed(const Ring& ring, const typename TMontSecretExp<Ring>::T& a,
                        typename TMontSecretExp<Ring>::T& r) {
  TMontSecretExp<Ring>::PowFixed(ring, a, r);
}

}  // namespace cryptolib
