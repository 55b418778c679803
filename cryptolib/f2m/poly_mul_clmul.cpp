#include "cryptolib/f2m/poly_mul_clmul.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
// Only the kernels below may use the instruction; the build targets the
// baseline processor.
#define VY_CLMUL_TARGET __attribute__((target("pclmul,sse2")))
#endif

namespace cryptolib::f2m {

#if defined(__x86_64__)

namespace {

inline __m128i LoadDigit(const uint32_t* words, int digit) {
  uint64_t d;
  std::memcpy(&d, words + 2 * digit, sizeof d);
  return _mm_cvtsi64_si128(static_cast<long long>(d));
}

// Digits 2p and 2p + 1 of an n-digit operand in one register; past the last
// digit the high half is zero, so the spare word is never read.
template <int n>
inline __m128i LoadPair(const uint32_t* words, int p) {
  if (2 * p + 1 < n) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 4 * p));
  return LoadDigit(words, 2 * p);
}

// Schoolbook over pairs of 64-bit digits, every sum kept in a register:
// pair p times pair q adds its low-by-low product at digit 2(p + q) (even[]),
// its high-by-high product at digit 2(p + q) + 2 (even[] too) and both cross
// products at digit 2(p + q) + 1 (odd[]). The odd sums are then moved half a
// register into place with byte shifts, so no value goes through memory in
// halves. Products with the missing high digit of an odd n are left out.
template <int n>
VY_CLMUL_TARGET void MulKernel(uint32_t* t, const uint32_t* a, const uint32_t* b) {
  constexpr int kPairs = (n + 1) / 2;
  __m128i ap[kPairs], bp[kPairs];
#pragma GCC unroll 8
  for (int p = 0; p < kPairs; ++p) {
    ap[p] = LoadPair<n>(a, p);
    bp[p] = LoadPair<n>(b, p);
  }
  __m128i even[2 * kPairs], odd[2 * kPairs];
#pragma GCC unroll 16
  for (int c = 0; c < 2 * kPairs; ++c) even[c] = odd[c] = _mm_setzero_si128();
#pragma GCC unroll 8
  for (int p = 0; p < kPairs; ++p) {
    const bool aHigh = 2 * p + 1 < n;
#pragma GCC unroll 8
    for (int q = 0; q < kPairs; ++q) {
      const bool bHigh = 2 * q + 1 < n;
      even[p + q] = _mm_xor_si128(even[p + q], _mm_clmulepi64_si128(ap[p], bp[q], 0x00));
      if (aHigh && bHigh) even[p + q + 1] = _mm_xor_si128(even[p + q + 1], _mm_clmulepi64_si128(ap[p], bp[q], 0x11));
      if (aHigh) odd[p + q] = _mm_xor_si128(odd[p + q], _mm_clmulepi64_si128(ap[p], bp[q], 0x01));
      if (bHigh) odd[p + q] = _mm_xor_si128(odd[p + q], _mm_clmulepi64_si128(ap[p], bp[q], 0x10));
    }
  }
  // Output register k holds digits 2k and 2k + 1: even[k], the low half of
  // odd[k] moved up and the high half of odd[k - 1] moved down.
#pragma GCC unroll 16
  for (int k = 0; k < n; ++k) {
    __m128i out = _mm_xor_si128(even[k], _mm_slli_si128(odd[k], 8));
    if (k > 0) out = _mm_xor_si128(out, _mm_srli_si128(odd[k - 1], 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + 4 * k), out);
  }
  t[4 * n] = 0;
  t[4 * n + 1] = 0;
}

template <int n>
VY_CLMUL_TARGET void SqrKernel(uint32_t* t, const uint32_t* a) {
  __m128i square[n];
  for (int i = 0; i < n; ++i) {
    const __m128i d = LoadDigit(a, i);
    square[i] = _mm_clmulepi64_si128(d, d, 0x00);
  }
  for (int i = 0; i < n; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(t + 4 * i), square[i]);
}

}  // namespace

template <int n>
void ClmulMul(uint32_t* t, const uint32_t* a, const uint32_t* b) {
  MulKernel<n>(t, a, b);
}

template <int n>
void ClmulSqr(uint32_t* t, const uint32_t* a) {
  SqrKernel<n>(t, a);
}

#else

// Without the instruction UseClmul() is false and these never run.
template <int n>
void ClmulMul(uint32_t*, const uint32_t*, const uint32_t*) {}
template <int n>
void ClmulSqr(uint32_t*, const uint32_t*) {}

#endif

#define VY_CLMUL_INSTANCE(N)                                                     \
  template void ClmulMul<N>(uint32_t*, const uint32_t*, const uint32_t*); \
  template void ClmulSqr<N>(uint32_t*, const uint32_t*);
VY_CLMUL_INSTANCE(1)
VY_CLMUL_INSTANCE(2)
VY_CLMUL_INSTANCE(3)
VY_CLMUL_INSTANCE(4)
VY_CLMUL_INSTANCE(5)
VY_CLMUL_INSTANCE(6)
VY_CLMUL_INSTANCE(7)
VY_CLMUL_INSTANCE(8)
VY_CLMUL_INSTANCE(9)
#undef VY_CLMUL_INSTANCE

}  // namespace cryptolib::f2m
