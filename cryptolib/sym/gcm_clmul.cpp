#include "cryptolib/sym/gcm_clmul.h"

#include <immintrin.h>

#include <cstring>

#include "cryptolib/common/cpu_features.h"

namespace cryptolib {
namespace {

using U128 = unsigned __int128;

// A block read big-endian: bit m of the number is the coefficient of x^(127 - m).
U128 LoadReflected(const uint8_t* p) {
  uint64_t hi, lo;
  std::memcpy(&hi, p, 8);
  std::memcpy(&lo, p + 8, 8);
  return (U128(__builtin_bswap64(hi)) << 64) | __builtin_bswap64(lo);
}
void StoreReflected(uint8_t* p, U128 v) {
  const uint64_t hi = __builtin_bswap64(static_cast<uint64_t>(v >> 64));
  const uint64_t lo = __builtin_bswap64(static_cast<uint64_t>(v));
  std::memcpy(p, &hi, 8);
  std::memcpy(p + 8, &lo, 8);
}

// The 255-bit carry-less product of two blocks, left unreduced so that
// several can be summed before one reduction: low ^ (mid << 64) and
// high ^ (mid >> 64) are its halves.
struct WideProduct {
  __m128i low, mid, high;
};

__attribute__((target("pclmul,ssse3"))) inline __m128i LoadLanes(const uint8_t* p) {
  // Byte reversal gives the U128 of LoadReflected: lane 0 its low 64 bits.
  const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

__attribute__((target("pclmul,sse4.1"))) inline void MultiplyAdd(WideProduct& acc, __m128i a, __m128i b) {
  acc.low = _mm_xor_si128(acc.low, _mm_clmulepi64_si128(a, b, 0x00));
  acc.high = _mm_xor_si128(acc.high, _mm_clmulepi64_si128(a, b, 0x11));
  acc.mid = _mm_xor_si128(acc.mid, _mm_xor_si128(_mm_clmulepi64_si128(a, b, 0x01), _mm_clmulepi64_si128(a, b, 0x10)));
}

// 128-bit shifts of a whole register (lane 1 the high half), s in 1..63.
__attribute__((target("sse4.1"))) inline __m128i ShiftLeft128(__m128i v, int s) {
  return _mm_or_si128(_mm_slli_epi64(v, s), _mm_slli_si128(_mm_srli_epi64(v, 64 - s), 8));
}
__attribute__((target("sse4.1"))) inline __m128i ShiftRight128(__m128i v, int s) {
  return _mm_or_si128(_mm_srli_epi64(v, s), _mm_srli_si128(_mm_slli_epi64(v, 64 - s), 8));
}

// In this representation multiplying by x^s is a right shift by s.
// x^128 = x^7 + x^2 + x + 1 modulo the GCM polynomial.
__attribute__((target("sse4.1"))) inline __m128i TimesLowTerms(__m128i v) {
  return _mm_xor_si128(_mm_xor_si128(v, ShiftRight128(v, 1)), _mm_xor_si128(ShiftRight128(v, 2), ShiftRight128(v, 7)));
}

__attribute__((target("pclmul,sse4.1"), always_inline)) inline __m128i Reduce(const WideProduct& p) {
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

__attribute__((target("pclmul,sse4.1"))) inline __m128i FromU128(U128 v) {
  return _mm_set_epi64x(static_cast<long long>(v >> 64), static_cast<long long>(static_cast<uint64_t>(v)));
}
__attribute__((target("sse4.1"))) inline U128 ToU128(__m128i v) {
  return (U128(static_cast<uint64_t>(_mm_extract_epi64(v, 1))) << 64) | static_cast<uint64_t>(_mm_cvtsi128_si64(v));
}

__attribute__((target("pclmul,sse4.1"))) U128 Multiply(U128 a, U128 b) {
  WideProduct p{_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
  MultiplyAdd(p, FromU128(a), FromU128(b));
  return ToU128(Reduce(p));
}

}  // namespace

bool GhashClmulInUse() {
  static const bool use = CpuHas(CpuFeature::kPclmul);
  return use;
}

__attribute__((target("pclmul,sse4.1"))) void GhashClmulMultiply(uint8_t x[16], const uint8_t h[16]) {
  StoreReflected(x, Multiply(LoadReflected(x), LoadReflected(h)));
}

__attribute__((target("pclmul,sse4.1"))) void GhashClmulInit(GhashClmulKey& key, const uint8_t h[16]) {
  const U128 h1 = LoadReflected(h);
  U128 power = h1;
  StoreReflected(key.powers[0], power);
  for (int i = 1; i < 4; ++i) {
    power = Multiply(power, h1);
    StoreReflected(key.powers[i], power);
  }
}

__attribute__((target("pclmul,ssse3,sse4.1"))) void GhashClmulBlocks(uint8_t x[16], const GhashClmulKey& key,
                                                                       const uint8_t* data, std::size_t blocks) {
  const __m128i h1 = LoadLanes(key.powers[0]);
  __m128i acc = LoadLanes(x);
  if (blocks >= 4) {
    const __m128i h2 = LoadLanes(key.powers[1]), h3 = LoadLanes(key.powers[2]), h4 = LoadLanes(key.powers[3]);
    for (; blocks >= 4; blocks -= 4, data += 64) {
      WideProduct p{_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
      MultiplyAdd(p, _mm_xor_si128(acc, LoadLanes(data)), h4);
      MultiplyAdd(p, LoadLanes(data + 16), h3);
      MultiplyAdd(p, LoadLanes(data + 32), h2);
      MultiplyAdd(p, LoadLanes(data + 48), h1);
      acc = Reduce(p);
    }
  }
  for (; blocks > 0; --blocks, data += 16) {
    WideProduct p{_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
    MultiplyAdd(p, _mm_xor_si128(acc, LoadLanes(data)), h1);
    acc = Reduce(p);
  }
  StoreReflected(x, ToU128(acc));
}

}  // namespace cryptolib
