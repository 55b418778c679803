// The GHASH arithmetic on PCLMULQDQ that gcm_clmul.cpp and the fused
// AES-NI/GHASH pass (gcm_aesni.cpp) share: blocks as 128-bit lanes, the
// unreduced product, its reduction and the aggregated hashing of up to eight
// blocks a reduction. Only for translation units that check
// GhashClmulInUse() before calling in.
#pragma once

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "cryptolib/sym/modes/gcm_clmul.h"

#define VY_CLMUL_INLINE __attribute__((target("pclmul,ssse3,sse4.1"), always_inline)) inline

namespace cryptolib::ghash_clmul {

// A block byte-reversed: bit m of the 128-bit lane is the coefficient of
// x^(127 - m), lane 0 its low 64 bits.
VY_CLMUL_INLINE __m128i LoadLanes(const uint8_t* p) {
  const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}
VY_CLMUL_INLINE void StoreLanes(uint8_t* p, __m128i v) {
  const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_shuffle_epi8(v, reverse));
}
// H^(i + 1), stored in lane form by GhashClmulInit.
VY_CLMUL_INLINE __m128i Power(const GhashClmulKey& key, size_t i) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(key.powers[i]));
}

// The 255-bit carry-less product of two blocks, left unreduced so that
// several can be summed before one reduction: low ^ (mid << 64) and
// high ^ (mid >> 64) are its halves.
struct WideProduct {
  __m128i low = _mm_setzero_si128(), mid = _mm_setzero_si128(), high = _mm_setzero_si128();
};

VY_CLMUL_INLINE void MultiplyAdd(WideProduct& acc, __m128i a, __m128i b) {
  acc.low = _mm_xor_si128(acc.low, _mm_clmulepi64_si128(a, b, 0x00));
  acc.high = _mm_xor_si128(acc.high, _mm_clmulepi64_si128(a, b, 0x11));
  acc.mid = _mm_xor_si128(acc.mid, _mm_xor_si128(_mm_clmulepi64_si128(a, b, 0x01), _mm_clmulepi64_si128(a, b, 0x10)));
}

// 128-bit shifts of a whole register (lane 1 the high half), s in 1..63.
VY_CLMUL_INLINE __m128i ShiftLeft128(__m128i v, int s) {
  return _mm_or_si128(_mm_slli_epi64(v, s), _mm_slli_si128(_mm_srli_epi64(v, 64 - s), 8));
}
VY_CLMUL_INLINE __m128i ShiftRight128(__m128i v, int s) {
  return _mm_or_si128(_mm_srli_epi64(v, s), _mm_srli_si128(_mm_slli_epi64(v, 64 - s), 8));
}

// In this representation multiplying by x^s is a right shift by s.
// x^128 = x^7 + x^2 + x + 1 modulo the GCM polynomial.
VY_CLMUL_INLINE __m128i TimesLowTerms(__m128i v) {
  return _mm_xor_si128(_mm_xor_si128(v, ShiftRight128(v, 1)), _mm_xor_si128(ShiftRight128(v, 2), ShiftRight128(v, 7)));
}

VY_CLMUL_INLINE __m128i Reduce(const WideProduct& p) {
  __m128i low = _mm_xor_si128(p.low, _mm_slli_si128(p.mid, 8));
  __m128i high = _mm_xor_si128(p.high, _mm_srli_si128(p.mid, 8));
  // The product's bit k is the coefficient of x^(254 - k): one more bit
  // aligns it to 256 bits, so that `high` holds degrees 0-127 and `low`
  // degrees 128-255 (low's bit m is x^(255 - m) = x^128 * x^(127 - m)).
  high = _mm_or_si128(ShiftLeft128(high, 1), _mm_srli_si128(_mm_srli_epi64(low, 63), 8));
  low = ShiftLeft128(low, 1);
  // x^128 * low = low * (x^7 + x^2 + x + 1); what the shifts push past x^127
  // (low's bits 0-6, degrees up to 134) folds once more the same way: that
  // overflow is low shifted left by 127, 126 and 121, all from its low lane.
  const __m128i spill = _mm_xor_si128(_mm_xor_si128(_mm_slli_epi64(low, 63), _mm_slli_epi64(low, 62)),
                                      _mm_slli_epi64(low, 57));
  return _mm_xor_si128(high, TimesLowTerms(_mm_xor_si128(low, _mm_slli_si128(spill, 8))));
}

// acc = GHASH of n blocks (1 to kGhashPowers) from acc with one reduction:
// (acc + d0) H^n + d1 H^(n-1) + ... + d(n-1) H.
VY_CLMUL_INLINE __m128i HashGroup(__m128i acc, const GhashClmulKey& key, const uint8_t* data, size_t n) {
  WideProduct p;
  MultiplyAdd(p, _mm_xor_si128(acc, LoadLanes(data)), Power(key, n - 1));
  for (size_t i = 1; i < n; ++i) MultiplyAdd(p, LoadLanes(data + 16 * i), Power(key, n - 1 - i));
  return Reduce(p);
}

// acc = GHASH of `blocks` whole blocks from acc, a group of eight a reduction.
VY_CLMUL_INLINE __m128i HashBlocks(__m128i acc, const GhashClmulKey& key, const uint8_t* data, size_t blocks) {
  for (; blocks >= kGhashPowers; blocks -= kGhashPowers, data += 16 * kGhashPowers)
    acc = HashGroup(acc, key, data, kGhashPowers);
  return blocks > 0 ? HashGroup(acc, key, data, blocks) : acc;
}

}  // namespace cryptolib::ghash_clmul

#endif  // x86
