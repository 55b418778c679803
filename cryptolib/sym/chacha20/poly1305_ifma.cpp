#include "cryptolib/sym/chacha20/poly1305_ifma.h"

#include "cryptolib/common/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define VY_IFMA_TARGET __attribute__((target("avx512f,avx512ifma")))
#define VY_IFMA_INLINE __attribute__((target("avx512f,avx512ifma"), always_inline)) inline
#endif

namespace cryptolib {

namespace {

using U128 = unsigned __int128;
constexpr uint64_t kMask44 = (uint64_t(1) << 44) - 1, kMask42 = (uint64_t(1) << 42) - 1;

// h (h2 <= 4) as three limbs of radix 2^44: the top one below 2^43.
void SplitLimbs44(uint64_t h0, uint64_t h1, uint64_t h2, uint64_t limbs[3]) {
  limbs[0] = h0 & kMask44;
  limbs[1] = ((h0 >> 44) | (h1 << 20)) & kMask44;
  limbs[2] = (h1 >> 24) | (h2 << 40);
}

}  // namespace

bool Poly1305IfmaInUse() {
#if defined(__x86_64__)
  static const bool inUse = CpuHas(CpuFeature::kAvx512Ifma);
  return inUse;
#else
  return false;
#endif
}

#if defined(__x86_64__)

namespace {

// Shifts through the vector extension (GCC 12's unmasked shift intrinsics
// trip -Wmaybe-uninitialized).
using U64x8 = uint64_t __attribute__((vector_size(64)));
VY_IFMA_INLINE __m512i Shr(__m512i x, int n) { return __m512i(U64x8(x) >> n); }
VY_IFMA_INLINE __m512i Shl(__m512i x, int n) { return __m512i(U64x8(x) << n); }
VY_IFMA_INLINE __m512i Add(__m512i a, __m512i b) { return _mm512_add_epi64(a, b); }
VY_IFMA_INLINE __m512i And(__m512i a, uint64_t mask) { return _mm512_and_si512(a, _mm512_set1_epi64(int64_t(mask))); }
VY_IFMA_INLINE __m512i Lo(__m512i acc, __m512i a, __m512i b) { return _mm512_madd52lo_epu64(acc, a, b); }
VY_IFMA_INLINE __m512i Hi(__m512i acc, __m512i a, __m512i b) { return _mm512_madd52hi_epu64(acc, a, b); }

struct Limbs {
  __m512i l[3];
};

// r (limbs 0-2) and 20 r (limbs 1 and 2) of one multiplication.
struct Multiplier {
  __m512i r[3], s[3];
};

// h r modulo 2^130 - 5. Limbs of h below 2^46 and of r at most 2^44 + 2^13
// (below 2^49 times 20) keep every product under 2^95: its high part below
// 2^43, a column's three high parts below 2^44 and its low parts below 2^54.
// The result has limbs 0 and 2 below 2^44 and 2^42, limb 1 below
// 2^44 + 2^13: fit to multiply again, as h or as r.
VY_IFMA_INLINE void MulReduce(Limbs& h, const Multiplier& m) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i h0 = h.l[0], h1 = h.l[1], h2 = h.l[2];
  // Column k: the products at 2^(44k), summed by the multiply-adds
  // themselves; those at 2^132 and above count 20 times at 2^(44(k - 3)).
  const __m512i lo0 = Lo(Lo(Lo(zero, h0, m.r[0]), h1, m.s[2]), h2, m.s[1]);
  const __m512i hi0 = Hi(Hi(Hi(zero, h0, m.r[0]), h1, m.s[2]), h2, m.s[1]);
  __m512i lo1 = Lo(Lo(Lo(zero, h0, m.r[1]), h1, m.r[0]), h2, m.s[2]);
  const __m512i hi1 = Hi(Hi(Hi(zero, h0, m.r[1]), h1, m.r[0]), h2, m.s[2]);
  __m512i lo2 = Lo(Lo(Lo(zero, h0, m.r[2]), h1, m.r[1]), h2, m.r[0]);
  const __m512i hi2 = Hi(Hi(Hi(zero, h0, m.r[2]), h1, m.r[1]), h2, m.r[0]);
  // A high part is 2^52 = 2^(44 + 8) above its column: shifted by 8 it
  // joins the next column with the low part's carry. Column 2's bits from
  // 2^130 up (its carry at 42 bits and its high part, 2^10 above 2^130)
  // come back at limb 0 times 5; limb 0 then carries once more.
  lo1 = Add(lo1, Add(Shl(hi0, 8), Shr(lo0, 44)));
  __m512i d0 = And(lo0, kMask44);
  lo2 = Add(lo2, Add(Shl(hi1, 8), Shr(lo1, 44)));
  __m512i d1 = And(lo1, kMask44);
  const __m512i top = Add(Shl(hi2, 10), Shr(lo2, 42));
  const __m512i d2 = And(lo2, kMask42);
  d0 = Add(d0, Add(top, Shl(top, 2)));
  d1 = Add(d1, Shr(d0, 44));
  d0 = And(d0, kMask44);
  h.l[0] = d0;
  h.l[1] = d1;
  h.l[2] = d2;
}

// h += eight blocks at data as limbs with 2^128 added, block i in lane i.
VY_IFMA_INLINE void AddBlocks(Limbs& h, const uint8_t* data) {
  const __m512i a = _mm512_loadu_si512(data), b = _mm512_loadu_si512(data + 64);
  const __m512i low = _mm512_permutex2var_epi64(a, _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14), b);
  const __m512i high = _mm512_permutex2var_epi64(a, _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15), b);
  h.l[0] = Add(h.l[0], And(low, kMask44));
  h.l[1] = Add(h.l[1], And(_mm512_or_si512(Shr(low, 44), Shl(high, 20)), kMask44));
  h.l[2] = Add(h.l[2], _mm512_or_si512(Shr(high, 24), _mm512_set1_epi64(int64_t(1) << 40)));
}

VY_IFMA_INLINE Multiplier LoadStep(const Poly1305Powers44& p) {
  Multiplier m;
  for (int i = 0; i < 3; ++i) {
    m.r[i] = _mm512_set1_epi64(int64_t(p.step[i]));
    m.s[i] = _mm512_set1_epi64(int64_t(p.stepTimes20[i]));
  }
  return m;
}

// The last multipliers of the accumulator of blocks `first` to first + 7.
VY_IFMA_INLINE Multiplier LoadLast(const Poly1305Powers44& p, int first) {
  Multiplier m;
  for (int i = 0; i < 3; ++i) {
    m.r[i] = _mm512_loadu_si512(p.last[i] + first);
    m.s[i] = _mm512_loadu_si512(p.lastTimes20[i] + first);
  }
  return m;
}

// A multiplier from limbs, with 20 times them.
VY_IFMA_INLINE Multiplier MultiplierOf(const Limbs& p) {
  Multiplier m;
#pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) {
    m.r[i] = p.l[i];
    m.s[i] = Add(Shl(p.l[i], 4), Shl(p.l[i], 2));
  }
  return m;
}

// Lane by lane, b where `mask` has the lane's bit and a elsewhere.
VY_IFMA_INLINE Limbs Blend(__mmask8 mask, const Limbs& a, const Limbs& b) {
  Limbs r;
#pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) r.l[i] = _mm512_mask_blend_epi64(mask, a.l[i], b.l[i]);
  return r;
}

VY_IFMA_INLINE Limbs Broadcast(const uint64_t limbs[3]) {
  Limbs r;
#pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) r.l[i] = _mm512_set1_epi64(int64_t(limbs[i]));
  return r;
}

// The lanes in reverse order (the permute in its zero-masking form with
// every lane kept, as for the shifts above).
VY_IFMA_INLINE __m512i Reversed(__m512i v) {
  return _mm512_maskz_permutexvar_epi64(0xFF, _mm512_setr_epi64(7, 6, 5, 4, 3, 2, 1, 0), v);
}

}  // namespace

// r^1 ... r^16 by products whose multipliers need no lane moves: with r and
// r^2 in every lane (r^2 by the one-block step, quicker alone than a vector
// product), x = r, r^2, r, r^2, ... times 1, 1, r^2, r^2, ... gives
// r^1 ... r^4 twice while r^4 = r^2 r^2; times four 1s and four r^4 it gives
// r^1 ... r^8 while r^8 = r^4 r^4; times r^8, r^9 ... r^16. Three products
// in a row. The powers stay partly reduced, as MulReduce leaves them, within
// the bounds it takes for r.
VY_IFMA_TARGET void Poly1305IfmaPowers(const Poly1305Accumulator& mac, Poly1305Powers44& powers) {
  uint64_t limbs[3];
  SplitLimbs44(mac.r0, mac.r1, 0, limbs);
  const Limbs r1 = Broadcast(limbs);
  Poly1305Accumulator square = mac;
  square.h0 = mac.r0;
  square.h1 = mac.r1;
  square.h2 = 0;
  static constexpr uint8_t kZero[16] = {};
  square.Absorb(kZero, 0);
  SplitLimbs44(square.h0, square.h1, square.h2, limbs);
  const Limbs r2 = Broadcast(limbs);
  static constexpr uint64_t kOneLimbs[3] = {1, 0, 0};
  const Limbs one = Broadcast(kOneLimbs);

  Limbs low = Blend(0xAA, r1, r2);
  Limbs r4 = r2;
  MulReduce(low, MultiplierOf(Blend(0xCC, one, r2)));
  MulReduce(r4, MultiplierOf(r2));
  Limbs r8 = r4;
  MulReduce(low, MultiplierOf(Blend(0xF0, one, r4)));
  MulReduce(r8, MultiplierOf(r4));
  Limbs high = low;
  MulReduce(high, MultiplierOf(r8));

  // last[limb][j] is r^(16 - j): r^16 ... r^9 from high, r^8 ... r^1 from low.
#pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) {
    const __m512i first = Reversed(high.l[i]), second = Reversed(low.l[i]);
    _mm512_storeu_si512(powers.last[i], first);
    _mm512_storeu_si512(powers.last[i] + 8, second);
    _mm512_storeu_si512(powers.lastTimes20[i], Add(Shl(first, 4), Shl(first, 2)));
    _mm512_storeu_si512(powers.lastTimes20[i] + 8, Add(Shl(second, 4), Shl(second, 2)));
    powers.step[i] = U64x8(first)[0];
    powers.stepTimes20[i] = 20 * powers.step[i];
  }
}

VY_IFMA_TARGET uint32_t Poly1305IfmaBlocks(Poly1305Accumulator& mac, const Poly1305Powers44& powers,
                                           const uint8_t* data, uint32_t count) {
  if (count < 16) return 0;
  const uint32_t bytes = 128 * (count / 8);
  const Multiplier step = LoadStep(powers);

  // h joins lane 0 of the accumulator of the first eight blocks. With an odd
  // number of eights the first eight go to the second accumulator, as if the
  // first had taken eight zero blocks before them.
  uint64_t start[3];
  SplitLimbs44(mac.h0, mac.h1, mac.h2, start);
  const bool odd = (count / 8) % 2 == 1;
  Limbs a, b;
  for (int i = 0; i < 3; ++i) {
    const __m512i h = _mm512_maskz_set1_epi64(1, int64_t(start[i]));
    a.l[i] = odd ? _mm512_setzero_si512() : h;
    b.l[i] = odd ? h : _mm512_setzero_si512();
  }
  uint32_t at = 0;
  if (!odd) {
    AddBlocks(a, data);
    at = 128;
  }
  AddBlocks(b, data + at);
  for (at += 128; at < bytes; at += 256) {
    MulReduce(a, step);
    MulReduce(b, step);
    AddBlocks(a, data + at);
    AddBlocks(b, data + at + 128);
  }
  MulReduce(a, LoadLast(powers, 0));
  MulReduce(b, LoadLast(powers, 8));

  // The lanes of both summed (each limb below 2^49), carried once round to
  // 44, 44 and 42 bits and joined into 64-bit words: the value is then below
  // 2^130 + 2^89, so h2 is at most 4.
  uint64_t d[3];
  for (int i = 0; i < 3; ++i) {
    const U64x8 lanes = U64x8(Add(a.l[i], b.l[i]));
    d[i] = lanes[0] + lanes[1] + lanes[2] + lanes[3] + lanes[4] + lanes[5] + lanes[6] + lanes[7];
  }
  d[1] += d[0] >> 44;
  d[0] &= kMask44;
  d[2] += d[1] >> 44;
  d[1] &= kMask44;
  d[0] += 5 * (d[2] >> 42);
  d[2] &= kMask42;
  d[1] += d[0] >> 44;
  d[0] &= kMask44;
  const U128 low = U128(d[0]) + (U128(d[1]) << 44);
  const U128 high = (low >> 64) + (U128(d[2]) << 24);
  mac.h0 = static_cast<uint64_t>(low);
  mac.h1 = static_cast<uint64_t>(high);
  mac.h2 = static_cast<uint64_t>(high >> 64);
  return count / 8 * 8;
}

#else

void Poly1305IfmaPowers(const Poly1305Accumulator& mac, Poly1305Powers44& powers) {
  // r^k by the one-block step on a zero block without the 2^128 bit: h = h r.
  Poly1305Accumulator power = mac;
  power.h0 = mac.r0;
  power.h1 = mac.r1;
  power.h2 = 0;
  static constexpr uint8_t kZero[16] = {};
  for (int k = 1; k <= 16; ++k) {
    if (k > 1) power.Absorb(kZero, 0);
    uint64_t limbs[3];
    SplitLimbs44(power.h0, power.h1, power.h2, limbs);
    for (int i = 0; i < 3; ++i) {
      powers.last[i][16 - k] = limbs[i];
      powers.lastTimes20[i][16 - k] = 20 * limbs[i];
      if (k == 16) {
        powers.step[i] = limbs[i];
        powers.stepTimes20[i] = 20 * limbs[i];
      }
    }
  }
}

uint32_t Poly1305IfmaBlocks(Poly1305Accumulator&, const Poly1305Powers44&, const uint8_t*, uint32_t) { return 0; }

#endif

}  // namespace cryptolib
