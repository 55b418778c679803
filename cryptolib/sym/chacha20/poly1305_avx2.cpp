#include "cryptolib/sym/chacha20/poly1305_avx2.h"

#include "cryptolib/common/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define VY_POLY_TARGET __attribute__((target("avx2")))
#define VY_POLY_INLINE __attribute__((target("avx2"), always_inline)) inline
#endif

namespace cryptolib {

bool Poly1305Avx2InUse() {
#if defined(__x86_64__)
  static const bool inUse = CpuHas(CpuFeature::kAvx2);
  return inUse;
#else
  return false;
#endif
}

#if defined(__x86_64__)

namespace {

constexpr int kPolyStepR = Poly1305Powers::kStepR, kPolyStepS = Poly1305Powers::kStepS;
constexpr const int (&kPolyLastR)[2] = Poly1305Powers::kLastR;
constexpr const int (&kPolyLastS)[2] = Poly1305Powers::kLastS;

constexpr uint64_t kPolyLimbMask = Poly1305Accumulator::kLimb26Mask;

struct PolyLimbs26 {
  __m256i l[5];
};

VY_POLY_INLINE __m256i PolyTimes5(__m256i x) { return _mm256_add_epi64(x, _mm256_slli_epi64(x, 2)); }

// to += from >> 26 (times 5 when wrapping from 2^130), from keeps its low
// 26 bits. The times 5 is a multiplication (the carry is below 2^32): one
// instruction where a shift and an addition were two (2-3% of a step's time
// on Zen 3).
VY_POLY_INLINE void PolyCarry(__m256i& from, __m256i& to, bool wraps = false) {
  const __m256i c = _mm256_srli_epi64(from, 26);
  from = _mm256_and_si256(from, _mm256_set1_epi64x(kPolyLimbMask));
  to = _mm256_add_epi64(to, wraps ? _mm256_mul_epu32(c, _mm256_set1_epi64x(5)) : c);
}

// d = h r modulo 2^130 - 5, limbs carried to below 2^26 (limbs 1 and 4 a
// little above). s holds 5 r for limbs 1-4: a product at 2^130 and above
// folds as 5 times itself. Limbs of h up to 2^27 and of r up to 2^26 + 2^14
// keep each column below 2^59.
VY_POLY_INLINE PolyLimbs26 PolyMulReduce(const PolyLimbs26& h, const __m256i (&r)[5], const __m256i (&s)[5]) {
  // Column k: h[i] r[k - i] for i <= k; for i > k the product lands 2^130
  // above column k, where it counts 5 times: h[i] s[k + 5 - i].
  // One column after another, its five products summed as a tree; the
  // column made opaque to the compiler once done, which otherwise computes
  // all 25 products first and spills them (with an opaque sum after every
  // product the columns ran slower, each a chain of four additions).
  __m256i d[5];
#pragma GCC unroll 5
  for (int k = 0; k < 5; ++k) {
    __m256i p[5];
#pragma GCC unroll 5
    for (int i = 0; i < 5; ++i) p[i] = _mm256_mul_epu32(h.l[i], i <= k ? r[k - i] : s[k + 5 - i]);
    d[k] = _mm256_add_epi64(_mm256_add_epi64(_mm256_add_epi64(p[0], p[1]), _mm256_add_epi64(p[2], p[3])), p[4]);
    __asm__("" : "+x"(d[k]));
  }
  __m256i d0 = d[0], d1 = d[1], d2 = d[2], d3 = d[3], d4 = d[4];

  // Two carry chains interleaved (0 -> 1 -> 2 -> 3, 3 -> 4 -> 0 -> 1); the
  // carry out of limb 4 comes back at limb 0 times 5.
  PolyCarry(d0, d1);
  PolyCarry(d3, d4);
  PolyCarry(d1, d2);
  PolyCarry(d4, d0, true);
  PolyCarry(d2, d3);
  PolyCarry(d0, d1);
  PolyCarry(d3, d4);
  return PolyLimbs26{{d0, d1, d2, d3, d4}};
}

// Four blocks at data as limbs with 2^128 added, lanes in the block order
// 0, 2, 1, 3 (the unpacking works within 128-bit halves).
VY_POLY_INLINE PolyLimbs26 PolyLoadBlocks(const uint8_t* data) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
  const __m256i low = _mm256_unpacklo_epi64(a, b), high = _mm256_unpackhi_epi64(a, b);
  const __m256i mask = _mm256_set1_epi64x(kPolyLimbMask);
  PolyLimbs26 m;
  m.l[0] = _mm256_and_si256(low, mask);
  m.l[1] = _mm256_and_si256(_mm256_srli_epi64(low, 26), mask);
  m.l[2] = _mm256_and_si256(_mm256_or_si256(_mm256_srli_epi64(low, 52), _mm256_slli_epi64(high, 12)), mask);
  m.l[3] = _mm256_and_si256(_mm256_srli_epi64(high, 14), mask);
  m.l[4] = _mm256_or_si256(_mm256_srli_epi64(high, 40), _mm256_set1_epi64x(uint64_t(1) << 24));
  return m;
}

// The 130-bit value h0 + h1 2^64 + h2 2^128 as limbs in lane 0 (h2 <= 4
// keeps limb 4 below 2^27).
VY_POLY_INLINE PolyLimbs26 PolySplitIntoLaneZero(uint64_t h0, uint64_t h1, uint64_t h2) {
  uint64_t v[5];
  Poly1305Accumulator::SplitLimbs26(h0, h1, h2, v);
  PolyLimbs26 h;
  #pragma GCC unroll 5
  for (int i = 0; i < 5; ++i) h.l[i] = _mm256_set_epi64x(0, 0, 0, int64_t(v[i]));
  return h;
}

VY_POLY_INLINE uint64_t PolySumLanes(__m256i v) {
  const __m128i two = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  return uint64_t(_mm_cvtsi128_si64(two)) + uint64_t(_mm_extract_epi64(two, 1));
}

// The table may sit on a 16-byte boundary only (the objects' allocation).
VY_POLY_INLINE __m256i PolyLoadRow(const Poly1305Powers& p, int row) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.lanes[row]));
}
VY_POLY_INLINE void PolyStoreRow(Poly1305Powers& p, int row, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p.lanes[row]), v);
}

// The limbs of x and 5 times them (limb 0 unused) as multiplier operands.
struct PolyMultiplier {
  __m256i r[5], s[5];
};
VY_POLY_INLINE PolyMultiplier PolyMultiplierOf(const PolyLimbs26& x) {
  PolyMultiplier m;
  #pragma GCC unroll 5
  for (int i = 0; i < 5; ++i) {
    m.r[i] = x.l[i];
    m.s[i] = i > 0 ? PolyTimes5(x.l[i]) : _mm256_setzero_si256();
  }
  return m;
}

// Lanes 0-3 from a, b, c, d.
VY_POLY_INLINE __m256i PolyLanes(__m256i a, __m256i b, __m256i c, __m256i d) {
  return _mm256_blend_epi32(_mm256_blend_epi32(a, b, 0x0C), _mm256_blend_epi32(c, d, 0xC0), 0xF0);
}

VY_POLY_INLINE PolyMultiplier PolyLoadMultiplier(const Poly1305Powers& p, int rRow, int sRow) {
  PolyMultiplier m;
  #pragma GCC unroll 5
  for (int i = 0; i < 5; ++i) {
    m.r[i] = PolyLoadRow(p, rRow + i);
    m.s[i] = i > 0 ? PolyLoadRow(p, sRow + i - 1) : _mm256_setzero_si256();
  }
  return m;
}

VY_POLY_INLINE void PolyAddBlocks(PolyLimbs26& h, const uint8_t* data) {
  const PolyLimbs26 m = PolyLoadBlocks(data);
  #pragma GCC unroll 5
  for (int i = 0; i < 5; ++i) h.l[i] = _mm256_add_epi64(h.l[i], m.l[i]);
}

}  // namespace

VY_POLY_TARGET void Poly1305Avx2Powers(const Poly1305Accumulator& mac, Poly1305Powers& powers) {
  // p[k] = r^k in every lane.
  PolyLimbs26 p[9];
  p[1] = PolySplitIntoLaneZero(mac.r0, mac.r1, 0);
  #pragma GCC unroll 5
  for (int i = 0; i < 5; ++i) p[1].l[i] = _mm256_broadcastq_epi64(_mm256_castsi256_si128(p[1].l[i]));
  const PolyMultiplier m1 = PolyMultiplierOf(p[1]);
  p[2] = PolyMulReduce(p[1], m1.r, m1.s);
  const PolyMultiplier m2 = PolyMultiplierOf(p[2]);
  p[3] = PolyMulReduce(p[2], m1.r, m1.s);
  p[4] = PolyMulReduce(p[2], m2.r, m2.s);
  const PolyMultiplier m4 = PolyMultiplierOf(p[4]);
  #pragma GCC unroll 5
  for (int k = 1; k <= 4; ++k) p[4 + k] = PolyMulReduce(p[k], m4.r, m4.s);
  // Lanes hold blocks 0, 2, 1, 3 of their four: in the first accumulator
  // blocks 0-3 of eight, r^8, r^6, r^7, r^5; in the second blocks 4-7, r^4,
  // r^2, r^3, r^1.
  PolyLimbs26 last[2];
  #pragma GCC unroll 5
  for (int i = 0; i < 5; ++i) {
    last[0].l[i] = PolyLanes(p[8].l[i], p[6].l[i], p[7].l[i], p[5].l[i]);
    last[1].l[i] = PolyLanes(p[4].l[i], p[2].l[i], p[3].l[i], p[1].l[i]);
  }
  const PolyMultiplier step = PolyMultiplierOf(p[8]);
  #pragma GCC unroll 5
  for (int i = 0; i < 5; ++i) PolyStoreRow(powers, kPolyStepR + i, step.r[i]);
  #pragma GCC unroll 5
  for (int i = 1; i < 5; ++i) PolyStoreRow(powers, kPolyStepS + i - 1, step.s[i]);
  for (int a = 0; a < 2; ++a) {
    const PolyMultiplier m = PolyMultiplierOf(last[a]);
    #pragma GCC unroll 5
    for (int i = 0; i < 5; ++i) PolyStoreRow(powers, kPolyLastR[a] + i, m.r[i]);
    #pragma GCC unroll 5
    for (int i = 1; i < 5; ++i) PolyStoreRow(powers, kPolyLastS[a] + i - 1, m.s[i]);
  }
}

VY_POLY_TARGET void Poly1305Avx2LastPowers(const Poly1305Accumulator& mac, Poly1305Powers& powers) {
  // r^1 to r^4 one after another, each fully reduced (limbs below 2^26), in
  // a copy of the accumulator the compiler keeps in registers (as
  // CPoly1305's one-block steps do). Lanes hold blocks 0, 2, 1, 3 of four:
  // r^4, r^2, r^3, r^1.
  constexpr int kLaneOfPower[4] = {3, 1, 2, 0};  // the lane of r^(k + 1)
  Poly1305Accumulator power = mac;
  power.h0 = mac.r0, power.h1 = mac.r1, power.h2 = 0;
  static constexpr uint8_t kZeroBlock[16] = {};
  for (int k = 0; k < 4; ++k) {
    if (k > 0) power.Absorb(kZeroBlock, 0);
    uint64_t h0 = power.h0, h1 = power.h1, h2 = power.h2;
    Poly1305Accumulator::ReduceFully(h0, h1, h2);
    uint64_t limbs[5];
    Poly1305Accumulator::SplitLimbs26(h0, h1, h2, limbs);
    const int lane = kLaneOfPower[k];
#pragma GCC unroll 5
    for (int i = 0; i < 5; ++i) {
      powers.lanes[kPolyLastR[1] + i][lane] = limbs[i];
      if (i > 0) powers.lanes[kPolyLastS[1] + i - 1][lane] = 5 * limbs[i];
    }
  }
}

namespace {

VY_POLY_INLINE PolyLimbs26 PolyLoadLanes(const Poly1305Lanes& lanes) {
  PolyLimbs26 h;
#pragma GCC unroll 5
  for (int i = 0; i < 5; ++i) h.l[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes.l[i]));
  return h;
}

}  // namespace

// One accumulator of four lanes, a step of four blocks multiplied by r^4.
// A step's chain (multiplications, column sums, carries) is shorter than
// the step's instructions take to issue, so a second accumulator gains
// nothing, and its ten registers pushed the columns and the blocks out to
// the stack.
VY_POLY_TARGET uint32_t Poly1305Avx2Steps(Poly1305Lanes& lanes, bool started, const Poly1305Accumulator& mac,
                                          const Poly1305Powers& powers, const uint8_t* data, uint32_t count) {
  if (count < (started ? 4u : 16u)) return 0;
  const uint32_t fours = count / 4;
  // The step's multiplier (r^4, lane 0 of the last ones) stays in memory, a
  // source operand of each multiplication.
  alignas(32) PolyMultiplier step;
#pragma GCC unroll 5
  for (int i = 0; i < 5; ++i) {
    step.r[i] = _mm256_set1_epi64x(int64_t(powers.lanes[kPolyLastR[1] + i][0]));
    step.s[i] = i > 0 ? _mm256_set1_epi64x(int64_t(powers.lanes[kPolyLastS[1] + i - 1][0])) : _mm256_setzero_si256();
  }
  const PolyMultiplier* stepInMemory = &step;
  __asm__("" : "+r"(stepInMemory));

  PolyLimbs26 h;
  uint32_t g = 0;
  if (started) {
    h = PolyLoadLanes(lanes);
  } else {
    h = PolySplitIntoLaneZero(mac.h0, mac.h1, mac.h2);
    PolyAddBlocks(h, data);
    g = 1;
  }
  for (; g < fours; ++g) {
    h = PolyMulReduce(h, stepInMemory->r, stepInMemory->s);
    PolyAddBlocks(h, data + 64 * g);
  }
#pragma GCC unroll 5
  for (int i = 0; i < 5; ++i) _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes.l[i]), h.l[i]);
  return 4 * fours;
}

// The last multipliers r^4, r^2, r^3, r^1 (the second row set), then the
// lanes summed (each limb below 2^28).
VY_POLY_TARGET void Poly1305Avx2Fold(Poly1305Accumulator& mac, const Poly1305Lanes& lanes,
                                     const Poly1305Powers& powers) {
  const PolyMultiplier last = PolyLoadMultiplier(powers, kPolyLastR[1], kPolyLastS[1]);
  const PolyLimbs26 h = PolyMulReduce(PolyLoadLanes(lanes), last.r, last.s);
  uint64_t d[5];
#pragma GCC unroll 5
  for (int i = 0; i < 5; ++i) d[i] = PolySumLanes(h.l[i]);
  mac.JoinLimbs26(d);
}

#else

void Poly1305Avx2Powers(const Poly1305Accumulator&, Poly1305Powers&) {}
void Poly1305Avx2LastPowers(const Poly1305Accumulator&, Poly1305Powers&) {}
uint32_t Poly1305Avx2Steps(Poly1305Lanes&, bool, const Poly1305Accumulator&, const Poly1305Powers&, const uint8_t*,
                           uint32_t) {
  return 0;
}
void Poly1305Avx2Fold(Poly1305Accumulator&, const Poly1305Lanes&, const Poly1305Powers&) {}

#endif

}  // namespace cryptolib
