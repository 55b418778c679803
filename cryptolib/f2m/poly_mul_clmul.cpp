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

// Schoolbook over 64-bit digits: the 128-bit product of digits i and j is
// added at digit i + j; column c then takes the low half of sum c and the
// high half of sum c - 1.
template <int n>
VY_CLMUL_TARGET void MulKernel(uint32_t* t, const uint32_t* a, const uint32_t* b) {
  __m128i bd[n];
  for (int j = 0; j < n; ++j) bd[j] = LoadDigit(b, j);
  __m128i sum[2 * n - 1];
  for (int c = 0; c < 2 * n - 1; ++c) sum[c] = _mm_setzero_si128();
  for (int i = 0; i < n; ++i) {
    const __m128i ad = LoadDigit(a, i);
    for (int j = 0; j < n; ++j) sum[i + j] = _mm_xor_si128(sum[i + j], _mm_clmulepi64_si128(ad, bd[j], 0x00));
  }
  uint64_t halves[2 * (2 * n - 1)];
  for (int c = 0; c < 2 * n - 1; ++c) _mm_storeu_si128(reinterpret_cast<__m128i*>(halves + 2 * c), sum[c]);
  uint64_t column[2 * n];
  column[0] = halves[0];
  for (int c = 1; c < 2 * n - 1; ++c) column[c] = halves[2 * c] ^ halves[2 * c - 1];
  column[2 * n - 1] = halves[2 * (2 * n - 1) - 1];
  std::memcpy(t, column, sizeof column);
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
