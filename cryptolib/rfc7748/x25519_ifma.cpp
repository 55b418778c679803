// curve25519's ladder in the four lanes of AVX-512 IFMA vectors.
//
// A vector element holds four field elements, limb i of each in lane order,
// five limbs of radix 2^51. IFMA multiplies the low 52 bits of its operands,
// so every product operand has limbs below 2^52: sums and differences are
// carried before they are multiplied. A product's high halves (bits 52 to
// 103) weigh twice the next limb; its columns from 2^255 up come back times
// 19. No branch and no memory address depends on the scalar or the lanes.
#include "cryptolib/rfc7748/x25519_ifma.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include "cryptolib/common/secure_wipe.h"

#define VY_IFMA __attribute__((target("avx512f,avx512vl,avx512ifma")))
#define VY_IFMA_INLINE __attribute__((target("avx512f,avx512vl,avx512ifma"), always_inline)) inline

namespace cryptolib {
namespace x25519_ifma {

namespace {

constexpr uint64_t kMask51 = (uint64_t{1} << 51) - 1;

// Every limb loop is unrolled whole, so that the columns and limbs stay in
// registers.
#define VY_UNROLL_ALL _Pragma("GCC unroll 16")

// Four field elements, limb i of each in lanes 0 to 3.
struct Lanes {
  __m256i l[5];
};

VY_IFMA_INLINE __m256i Splat(uint64_t x) { return _mm256_set1_epi64x(static_cast<long long>(x)); }

// Lanes permuted: lane j takes lane `order` selects for it (two bits a lane).
template <int order>
VY_IFMA_INLINE Lanes Permute(const Lanes& a) {
  Lanes r;
  VY_UNROLL_ALL
  for (int i = 0; i < 5; ++i) r.l[i] = _mm256_permute4x64_epi64(a.l[i], order);
  return r;
}

// Lane j from b where bit j of `lanes` is set, from a otherwise.
template <int lanes>
VY_IFMA_INLINE Lanes Blend(const Lanes& a, const Lanes& b) {
  Lanes r;
  VY_UNROLL_ALL
  for (int i = 0; i < 5; ++i) r.l[i] = _mm256_mask_blend_epi64(lanes, a.l[i], b.l[i]);
  return r;
}

// Limbs below 2^62 carried along two chains at once (limbs 0, 1, 2 into 3
// and 3, 4 into 0, 1, 2^255 folded as 19): limbs end below 2^52.
VY_IFMA_INLINE void Carry(Lanes& r) {
  const __m256i mask = Splat(kMask51), nineteen = Splat(19);
  __m256i* l = r.l;
  l[1] = _mm256_add_epi64(l[1], _mm256_srli_epi64(l[0], 51));
  l[4] = _mm256_add_epi64(l[4], _mm256_srli_epi64(l[3], 51));
  l[0] = _mm256_and_si256(l[0], mask);
  l[3] = _mm256_and_si256(l[3], mask);
  l[2] = _mm256_add_epi64(l[2], _mm256_srli_epi64(l[1], 51));
  l[0] = _mm256_madd52lo_epu64(l[0], _mm256_srli_epi64(l[4], 51), nineteen);  // the carry is below 2^12
  l[1] = _mm256_and_si256(l[1], mask);
  l[4] = _mm256_and_si256(l[4], mask);
  l[3] = _mm256_add_epi64(l[3], _mm256_srli_epi64(l[2], 51));
  l[1] = _mm256_add_epi64(l[1], _mm256_srli_epi64(l[0], 51));
  l[2] = _mm256_and_si256(l[2], mask);
  l[0] = _mm256_and_si256(l[0], mask);
}

VY_IFMA_INLINE __m256i Times19(__m256i x) {
  return _mm256_add_epi64(_mm256_add_epi64(_mm256_slli_epi64(x, 4), _mm256_slli_epi64(x, 1)), x);
}

// The four lane products a b, limbs below 2^52 in and out. Column k sums
// the low halves of a_i b_j (i + j = k) and twice the high halves of those
// with i + j = k - 1, each sum of at most five halves below 2^52: columns
// below 2^56. Columns 5 to 9 come back times 19 (below 2^61), then carried.
VY_IFMA_INLINE Lanes Mul(const Lanes& a, const Lanes& b) {
  __m256i lo[9], hi[9];
  VY_UNROLL_ALL
  for (int k = 0; k < 9; ++k) lo[k] = hi[k] = _mm256_setzero_si256();
  VY_UNROLL_ALL
  for (int i = 0; i < 5; ++i) {
    VY_UNROLL_ALL
    for (int j = 0; j < 5; ++j) {
      lo[i + j] = _mm256_madd52lo_epu64(lo[i + j], a.l[i], b.l[j]);
      hi[i + j] = _mm256_madd52hi_epu64(hi[i + j], a.l[i], b.l[j]);
    }
  }
  // column(k) = lo[k] + 2 hi[k - 1] (lo[9] and hi[-1] are zero); limb k =
  // column(k) + 19 column(k + 5).
  __m256i column[10];
  column[0] = lo[0];
  VY_UNROLL_ALL
  for (int k = 1; k < 10; ++k) {
    const __m256i low = k < 9 ? lo[k] : _mm256_setzero_si256();
    column[k] = _mm256_add_epi64(low, _mm256_add_epi64(hi[k - 1], hi[k - 1]));
  }
  Lanes r;
  VY_UNROLL_ALL
  for (int k = 0; k < 5; ++k) r.l[k] = _mm256_add_epi64(column[k], Times19(column[k + 5]));
  Carry(r);
  return r;
}

VY_IFMA_INLINE Lanes Add(const Lanes& a, const Lanes& b) {
  Lanes r;
  VY_UNROLL_ALL
  for (int i = 0; i < 5; ++i) r.l[i] = _mm256_add_epi64(a.l[i], b.l[i]);
  return r;
}

// 2p - a limb by limb: every limb below 2^52 - 38 stays non-negative.
VY_IFMA_INLINE Lanes TwoPMinus(const Lanes& a) {
  Lanes r;
  r.l[0] = _mm256_sub_epi64(Splat((uint64_t{1} << 52) - 38), a.l[0]);
  VY_UNROLL_ALL
  for (int i = 1; i < 5; ++i) r.l[i] = _mm256_sub_epi64(Splat((uint64_t{1} << 52) - 2), a.l[i]);
  return r;
}

VY_IFMA_INLINE Lanes Zero() {
  Lanes r;
  VY_UNROLL_ALL
  for (auto& l : r.l) l = _mm256_setzero_si256();
  return r;
}

// The lanes of four elements given limb by limb.
VY_IFMA_INLINE Lanes FromLimbs(const uint64_t* e0, const uint64_t* e1, const uint64_t* e2, const uint64_t* e3) {
  Lanes r;
  VY_UNROLL_ALL
  for (int i = 0; i < 5; ++i)
    r.l[i] = _mm256_set_epi64x(static_cast<long long>(e3[i]), static_cast<long long>(e2[i]),
                               static_cast<long long>(e1[i]), static_cast<long long>(e0[i]));
  return r;
}

// Lanes 0, 1 exchange with lanes 2, 3 where mask is all ones.
VY_IFMA_INLINE void CondSwapHalves(Lanes& s, __m256i mask) {
  VY_UNROLL_ALL
  for (int i = 0; i < 5; ++i) {
    const __m256i other = _mm256_permute4x64_epi64(s.l[i], _MM_SHUFFLE(1, 0, 3, 2));
    s.l[i] = _mm256_xor_si256(s.l[i], _mm256_and_si256(mask, _mm256_xor_si256(s.l[i], other)));
  }
}

// _MM_SHUFFLE(d, c, b, a): lane 0 takes lane a, lane 1 b, lane 2 c, lane 3 d.
constexpr int kX2X2X3X3 = _MM_SHUFFLE(2, 2, 0, 0);
constexpr int kZ2Z2Z3Z3 = _MM_SHUFFLE(3, 3, 1, 1);
constexpr int kABBA = _MM_SHUFFLE(0, 1, 1, 0);
constexpr int kAAAADADA = _MM_SHUFFLE(3, 3, 0, 0);
constexpr int kBBBBCBCB = _MM_SHUFFLE(2, 2, 1, 1);

// One ladder step on s = (x2, z2, x3, z3), with k = (1, a24, 1, u):
//   (A, B, C, D) = (x2 + z2, x2 - z2, x3 + z3, x3 - z3)
//   (AA, BB, CB, DA) = (A, B, C, D) (A, B, B, A)
//   R = (AA, E, DA + CB, DA - CB), E = AA - BB
//   W = R k = (AA, a24 E, DA + CB, u (DA - CB))
//   s = R (BB, AA + a24 E, DA + CB, u (DA - CB))
// which is RFC 7748's x2 = AA BB, z2 = E (AA + a24 E), x3 = (DA + CB)^2,
// z3 = u (DA - CB)^2.
VY_IFMA_INLINE void Step(Lanes& s, const Lanes& k) {
  Lanes abcd = Add(Permute<kX2X2X3X3>(s), Blend<0b1010>(Permute<kZ2Z2Z3Z3>(s), TwoPMinus(Permute<kZ2Z2Z3Z3>(s))));
  Carry(abcd);
  const Lanes products = Mul(abcd, Permute<kABBA>(abcd));
  const Lanes first = Permute<kAAAADADA>(products), second = Permute<kBBBBCBCB>(products);
  // Lane 0 adds nothing, lanes 1 and 3 subtract, lane 2 adds.
  Lanes r = Add(first, Blend<0b1110>(Zero(), Blend<0b1010>(second, TwoPMinus(second))));
  Carry(r);
  const Lanes w = Mul(r, k);
  Lanes factor = Blend<0b0001>(Add(w, Blend<0b0010>(Zero(), first)), second);
  Carry(factor);
  s = Mul(r, factor);
}

}  // namespace

VY_IFMA void Ladder(const uint64_t u[5], const uint32_t k[8], uint64_t x2[5], uint64_t z2[5], uint64_t x3[5],
                    uint64_t z3[5]) {
  const uint64_t one[5] = {1, 0, 0, 0, 0}, zero[5] = {0, 0, 0, 0, 0}, a24[5] = {121665, 0, 0, 0, 0};
  Lanes s = FromLimbs(one, zero, u, one);
  const Lanes factors = FromLimbs(one, a24, one, u);
  uint64_t swapped = 0;
  for (int i = 255; i >= 0; --i) {
    const uint64_t bit = (k[i / 32] >> (i % 32)) & 1u;
    CondSwapHalves(s, Splat(0 - (bit ^ swapped)));
    swapped = bit;
    Step(s, factors);
  }
  CondSwapHalves(s, Splat(0 - swapped));
  alignas(32) uint64_t lanes[4];
  VY_UNROLL_ALL
  for (int i = 0; i < 5; ++i) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), s.l[i]);
    x2[i] = lanes[0];
    z2[i] = lanes[1];
    x3[i] = lanes[2];
    z3[i] = lanes[3];
  }
  SecureWipe(lanes, sizeof lanes);
  SecureWipe(&s, sizeof s);
}

#undef VY_UNROLL_ALL

}  // namespace x25519_ifma
}  // namespace cryptolib

#endif
