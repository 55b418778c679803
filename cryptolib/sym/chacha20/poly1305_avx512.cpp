#include "cryptolib/sym/chacha20/poly1305_avx512.h"

#include "cryptolib/common/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define VY_POLY512_TARGET __attribute__((target("avx512f")))
#define VY_POLY512_INLINE __attribute__((target("avx512f"), always_inline)) inline
#endif

namespace cryptolib {

bool Poly1305Avx512InUse() {
#if defined(__x86_64__)
  static const bool inUse = Poly1305Avx2InUse() && CpuHas(CpuFeature::kAvx512Vl);
  return inUse;
#else
  return false;
#endif
}

#if defined(__x86_64__)

namespace {

using Rows = Poly1305Powers;

constexpr uint64_t kLimbMask = Poly1305Accumulator::kLimb26Mask;

// Shifts and the 32x32-bit products through forms that GCC 12 compiles
// without reading an undefined register (its unmasked AVX-512 intrinsics
// trip -Wmaybe-uninitialized); all eight lanes are kept, as unmasked.
using U64x8 = uint64_t __attribute__((vector_size(64)));
VY_POLY512_INLINE __m512i Shr(__m512i x, int n) { return __m512i(U64x8(x) >> n); }
VY_POLY512_INLINE __m512i Shl(__m512i x, int n) { return __m512i(U64x8(x) << n); }
VY_POLY512_INLINE __m512i Mul(__m512i a, __m512i b) { return _mm512_maskz_mul_epu32(0xFF, a, b); }

struct Limbs {
  __m512i l[5];
};

struct Multiplier {
  __m512i r[5], s[5];  // limbs, and 5 times them for limbs 1-4
};

VY_POLY512_INLINE __m256i LoadRow(const Poly1305Powers& p, int row) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.lanes[row]));
}

// r^8 in all eight lanes.
VY_POLY512_INLINE __m512i StepRow(const Poly1305Powers& p, int row) {
  return _mm512_maskz_broadcast_i64x4(0xFF, LoadRow(p, row));
}

// Lane i holds the multiplier r^(8 - i): the AVX2 rows hold r^8, r^6, r^7,
// r^5 and r^4, r^2, r^3, r^1.
VY_POLY512_INLINE __m512i LastRow(const Poly1305Powers& p, int firstRow, int secondRow) {
  const __m512i order = _mm512_setr_epi64(0, 2, 1, 3, 8, 10, 9, 11);
  return _mm512_permutex2var_epi64(_mm512_castsi256_si512(LoadRow(p, firstRow)), order,
                                   _mm512_castsi256_si512(LoadRow(p, secondRow)));
}

VY_POLY512_INLINE __m512i Times5(__m512i x) { return _mm512_add_epi64(x, Shl(x, 2)); }

// to += from >> 26 (times 5 when wrapping from 2^130), from keeps its low
// 26 bits.
VY_POLY512_INLINE void Carry(__m512i& from, __m512i& to, bool wraps = false) {
  const __m512i c = Shr(from, 26);
  from = _mm512_and_si512(from, _mm512_set1_epi64(kLimbMask));
  to = _mm512_add_epi64(to, wraps ? Times5(c) : c);
}

// h r modulo 2^130 - 5 with the limb bounds of the AVX2 product: limbs of h
// up to 2^27 and of r up to 2^26 + 2^14 keep each column below 2^59.
VY_POLY512_INLINE void MulReduce(Limbs& h, const Multiplier& m) {
  // Column k: h[i] r[k - i] for i <= k; for i > k the product lands 2^130
  // above column k, where it counts 5 times: h[i] s[k + 5 - i].
  __m512i d[5];
#pragma GCC unroll 5
  for (int k = 0; k < 5; ++k) {
    d[k] = Mul(h.l[0], m.r[k]);
#pragma GCC unroll 4
    for (int i = 1; i < 5; ++i)
      d[k] = _mm512_add_epi64(d[k], Mul(h.l[i], i <= k ? m.r[k - i] : m.s[k + 5 - i]));
  }
  // Two carry chains interleaved (0 -> 1 -> 2 -> 3, 3 -> 4 -> 0 -> 1).
  Carry(d[0], d[1]);
  Carry(d[3], d[4]);
  Carry(d[1], d[2]);
  Carry(d[4], d[0], true);
  Carry(d[2], d[3]);
  Carry(d[0], d[1]);
  Carry(d[3], d[4]);
#pragma GCC unroll 5
  for (int i = 0; i < 5; ++i) h.l[i] = d[i];
}

// h += eight blocks at data as limbs with 2^128 added, block i in lane i.
VY_POLY512_INLINE void AddBlocks(Limbs& h, const uint8_t* data) {
  const __m512i a = _mm512_loadu_si512(data), b = _mm512_loadu_si512(data + 64);
  const __m512i low = _mm512_permutex2var_epi64(a, _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14), b);
  const __m512i high = _mm512_permutex2var_epi64(a, _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15), b);
  const __m512i mask = _mm512_set1_epi64(kLimbMask);
  const __m512i m[5] = {
      _mm512_and_si512(low, mask),
      _mm512_and_si512(Shr(low, 26), mask),
      _mm512_and_si512(_mm512_or_si512(Shr(low, 52), Shl(high, 12)), mask),
      _mm512_and_si512(Shr(high, 14), mask),
      _mm512_or_si512(Shr(high, 40), _mm512_set1_epi64(uint64_t(1) << 24))};
#pragma GCC unroll 5
  for (int i = 0; i < 5; ++i) h.l[i] = _mm512_add_epi64(h.l[i], m[i]);
}

VY_POLY512_INLINE Multiplier LoadStep(const Poly1305Powers& p) {
  Multiplier m;
#pragma GCC unroll 5
  for (int i = 0; i < 5; ++i) {
    m.r[i] = StepRow(p, Rows::kStepR + i);
    m.s[i] = i > 0 ? StepRow(p, Rows::kStepS + i - 1) : _mm512_setzero_si512();
  }
  return m;
}

VY_POLY512_INLINE Multiplier LoadLast(const Poly1305Powers& p) {
  Multiplier m;
#pragma GCC unroll 5
  for (int i = 0; i < 5; ++i) {
    m.r[i] = LastRow(p, Rows::kLastR[0] + i, Rows::kLastR[1] + i);
    m.s[i] = i > 0 ? LastRow(p, Rows::kLastS[0] + i - 1, Rows::kLastS[1] + i - 1) : _mm512_setzero_si512();
  }
  return m;
}

}  // namespace

VY_POLY512_TARGET uint32_t Poly1305Avx512Blocks(Poly1305Accumulator& mac, const Poly1305Powers& powers,
                                                const uint8_t* data, uint32_t count) {
  if (count < 16) return 0;
  const uint32_t eights = count / 8;
  const Multiplier step = LoadStep(powers);

  // h as limbs in lane 0.
  uint64_t start[5];
  Poly1305Accumulator::SplitLimbs26(mac.h0, mac.h1, mac.h2, start);
  Limbs h;
#pragma GCC unroll 5
  for (int i = 0; i < 5; ++i) h.l[i] = _mm512_maskz_set1_epi64(1, int64_t(start[i]));
  AddBlocks(h, data);
  for (uint32_t g = 1; g < eights; ++g) {
    MulReduce(h, step);
    AddBlocks(h, data + 128 * g);
  }
  MulReduce(h, LoadLast(powers));

  // The lanes summed (each limb below 2^30).
  uint64_t d[5];
#pragma GCC unroll 5
  for (int i = 0; i < 5; ++i) {
    const U64x8 lanes = U64x8(h.l[i]);
    d[i] = lanes[0] + lanes[1] + lanes[2] + lanes[3] + lanes[4] + lanes[5] + lanes[6] + lanes[7];
  }
  mac.JoinLimbs26(d);
  return 8 * eights;
}

#else

uint32_t Poly1305Avx512Blocks(Poly1305Accumulator&, const Poly1305Powers&, const uint8_t*, uint32_t) { return 0; }

#endif

}  // namespace cryptolib
