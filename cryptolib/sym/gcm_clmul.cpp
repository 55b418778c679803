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

__attribute__((target("pclmul,sse4.1"))) U128 Clmul64(uint64_t a, uint64_t b) {
  const __m128i r = _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(a)),
                                         _mm_cvtsi64_si128(static_cast<long long>(b)), 0x00);
  return (U128(static_cast<uint64_t>(_mm_extract_epi64(r, 1))) << 64) | static_cast<uint64_t>(_mm_cvtsi128_si64(r));
}

// In this representation multiplying by x^s is a right shift by s.
// x^128 = x^7 + x^2 + x + 1 modulo the GCM polynomial.
U128 TimesLowTerms(U128 v) { return v ^ (v >> 1) ^ (v >> 2) ^ (v >> 7); }

}  // namespace

bool GhashClmulInUse() {
  static const bool use = CpuHas(CpuFeature::kPclmul);
  return use;
}

__attribute__((target("pclmul,sse4.1"))) void GhashClmulMultiply(uint8_t x[16], const uint8_t h[16]) {
  const U128 a = LoadReflected(x), b = LoadReflected(h);
  const uint64_t a1 = static_cast<uint64_t>(a >> 64), a0 = static_cast<uint64_t>(a);
  const uint64_t b1 = static_cast<uint64_t>(b >> 64), b0 = static_cast<uint64_t>(b);
  // The 255-bit carry-less product (high:low), schoolbook over 64-bit halves.
  const U128 mid = Clmul64(a0, b1) ^ Clmul64(a1, b0);
  U128 low = Clmul64(a0, b0) ^ (mid << 64);
  U128 high = Clmul64(a1, b1) ^ (mid >> 64);
  // The product's bit k is the coefficient of x^(254 - k): one more bit
  // aligns it to 256 bits, so that `high` holds degrees 0-127 and `low`
  // degrees 128-255 (low's bit m is x^(255 - m) = x^128 * x^(127 - m)).
  high = (high << 1) | (low >> 127);
  low <<= 1;
  // x^128 * low = low * (x^7 + x^2 + x + 1); what the shifts push past x^127
  // (low's bits 0-6, degrees up to 134) folds once more the same way.
  const U128 overflow = (low << 127) ^ (low << 126) ^ (low << 121);
  StoreReflected(x, high ^ TimesLowTerms(low) ^ TimesLowTerms(overflow));
}

}  // namespace cryptolib
