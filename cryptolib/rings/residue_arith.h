// Additive arithmetic on residues of W words (the top word spare), shared by
// the rings and the prime fields. One body per word count. Sums, differences
// and halvings run in constant time: the final correction by m is a masked
// addition or subtraction, never a branch, so secret residues pass through.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/bignum/word_kernels.h"
#include "cryptolib/common/constant_time.h"
#include "cryptolib/common/crand.h"
#include "cryptolib/common/declassify.h"
#include "cryptolib/common/irng.h"
#include "cryptolib/common/status.h"

namespace cryptolib {

template <int W>
struct TResidueArith {
  using K = TWordKernels<W>;

  // One subtraction of m when r >= m: enough after adding two residues. The
  // difference is taken whole and kept or dropped under its borrow's mask.
  static void ReduceOnce(uint32_t* r, const uint32_t* m) {
    alignas(16) uint32_t d[W];
    const uint32_t borrow = SubtractWords(r, m, d, W);
    SelectWords(MaskFromBit(borrow), r, d, r, W);
  }

  // The sum and the sum less m in one pass (the top word is spare, so the
  // sum does not overflow), then the one below m kept by mask.
  static void Add(const uint32_t* a, const uint32_t* b, const uint32_t* m, uint32_t* r) {
    alignas(16) uint32_t sum[W];
    alignas(16) uint32_t reduced[W];
    uint64_t carry = 0;
    uint32_t borrow = 0;
    for (int i = 0; i < W; ++i) {
      carry += static_cast<uint64_t>(a[i]) + b[i];
      sum[i] = static_cast<uint32_t>(carry);
      carry >>= 32;
      const uint64_t d = static_cast<uint64_t>(sum[i]) - m[i] - borrow;
      reduced[i] = static_cast<uint32_t>(d);
      borrow = static_cast<uint32_t>(d >> 63);
    }
    SelectWords(MaskFromBit(borrow), sum, reduced, r, W);
  }

  static void AddWord(const uint32_t* a, uint32_t w, const uint32_t* m, uint32_t* r) {
    K::Copy(r, a);
    K::AddWordAssign(r, w);
    ReduceOnce(r, m);
  }

  // r = a - b mod m for b in [0, m) and a in [0, m]; a = m with b = 0 gives 0,
  // so the result always lies in [0, m). One pass forms a - b and a - b + m,
  // the borrow picks one by mask; that leaves m only for a = m, b = 0, which
  // an equality mask clears.
  static void Sub(const uint32_t* a, const uint32_t* b, const uint32_t* m, uint32_t* r) {
    alignas(16) uint32_t diff[W];
    alignas(16) uint32_t plusM[W];
    uint32_t borrow = 0;
    uint64_t carry = 0;
    for (int i = 0; i < W; ++i) {
      const uint64_t d = static_cast<uint64_t>(a[i]) - b[i] - borrow;
      diff[i] = static_cast<uint32_t>(d);
      borrow = static_cast<uint32_t>(d >> 63);
      carry += static_cast<uint64_t>(diff[i]) + m[i];
      plusM[i] = static_cast<uint32_t>(carry);
      carry >>= 32;
    }
    SelectWords(MaskFromBit(borrow), plusM, diff, r, W);
    uint32_t differs = 0;
    for (int i = 0; i < W; ++i) differs |= r[i] ^ m[i];
    const uint32_t keep = ~ZeroMask(&differs, 1);
    for (int i = 0; i < W; ++i) r[i] &= keep;
  }

  static void SubWord(const uint32_t* a, uint32_t w, const uint32_t* m, uint32_t* r) {
    alignas(16) uint32_t word[W] = {};
    word[0] = w;
    Sub(a, word, m, r);
  }

  static void ShiftLeft1(const uint32_t* a, const uint32_t* m, uint32_t* r) {
    K::ShiftLeft1(r, a);
    ReduceOnce(r, m);
  }

  // r = 1 reduced: 0 for m = 1.
  static void One(const uint32_t* m, uint32_t* r) {
    K::Clear(r);
    r[0] = 1;
    ReduceOnce(r, m);
  }

  // Keeps bits 0 ... topBit, then one subtraction of m: below m, not uniform.
  static void Trim(uint32_t* r, const uint32_t* m, int32_t topBit) {
    if (topBit < 0) {
      K::Clear(r);
      return;
    }
    K::ClearBitsAbove(r, static_cast<uint32_t>(topBit), K::kBits);
    ReduceOnce(r, m);
  }

  // Value words from two 15-bit draws each: for non-secret values only.
  static void RandomRand(const uint32_t* m, int32_t topBit, uint32_t* r) {
    K::Clear(r);
    for (int i = 0; i < W - 1; ++i) {
      const uint32_t hi = static_cast<uint32_t>(CRand15());
      const uint32_t lo = static_cast<uint32_t>(CRand15());
      r[i] = (hi << 16) | lo;
    }
    Trim(r, m, topBit);
  }

  // A uniform draw from [0, m): the bytes of m's bit length from the
  // generator, cut to that bit length, and drawn again while not below m
  // (each draw is kept with probability above 1/2). The comparison runs
  // through every word; only the keep-or-draw-again decision branches, and a
  // discarded draw tells nothing about the kept one. A failing generator
  // leaves r zero and its status is returned; so does a modulus that never
  // yields a value within kMaxDraws draws (kNoRandomElement).
  static constexpr int kMaxDraws = 128;

  static int32_t Random(IRNG& rng, const uint32_t* m, int32_t topBit, uint32_t* r) {
    K::Clear(r);
    if (topBit < 0) return kNoRandomElement;
    const uint32_t byteCount = static_cast<uint32_t>(topBit / 8 + 1);
    alignas(16) uint32_t diff[W];
    for (int draw = 0; draw < kMaxDraws; ++draw) {
      const int32_t status = rng.GenerateRandom(r, byteCount);
      if (status != kOk) {
        K::Clear(r);
        return status;
      }
      K::ClearBitsAbove(r, static_cast<uint32_t>(topBit), K::kBits);
      // The keep-or-draw-again decision is public (see above), and said so to memcheck.
      if (Declassified(K::Sub(diff, r, m) == 0)) return kOk;  // r - m borrowed: r < m
      K::Clear(r);
    }
    return kNoRandomElement;
  }
};

}  // namespace cryptolib
