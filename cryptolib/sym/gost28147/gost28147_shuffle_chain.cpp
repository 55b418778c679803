#include "cryptolib/sym/gost28147/gost28147_shuffle_chain.h"

#include "cryptolib/common/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define VY_GOST_SHUFFLE_CHAIN 1
#endif

namespace cryptolib {
#ifdef VY_GOST_SHUFFLE_CHAIN
namespace {

#define VY_CHAIN __attribute__((target("avx2,avx512f,avx512vl,avx512bw")))
#define VY_CHAIN_INLINE __attribute__((target("avx2,avx512f,avx512vl,avx512bw"), always_inline)) inline

struct TChainTables {
  __m128i low[4], high[4];
};

// b ^= F(a + k) on the low 32-bit lane. Shuffle j of each half looks every
// byte up in the row pair of byte j and keeps byte j alone (zero masking),
// so the eight results are disjoint and their OR is the substituted word.
// The ORs form a tree, so the step's path is the add, the shift and mask of
// the high nibbles, one shuffle, two ORs, the rotation and the XOR.
VY_CHAIN_INLINE void Step(const TChainTables& t, __m128i a, __m128i& b, __m128i k) {
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i w = _mm_add_epi32(a, k);
  const __m128i lo = _mm_and_si128(w, nibble);
  const __m128i hi = _mm_and_si128(_mm_srli_epi16(w, 4), nibble);
  __m128i s[8];
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) {
    s[2 * j] = _mm_maskz_shuffle_epi8(__mmask16(1u << j), t.low[j], lo);
    s[2 * j + 1] = _mm_maskz_shuffle_epi8(__mmask16(1u << j), t.high[j], hi);
  }
  const __m128i x = _mm_ternarylogic_epi32(s[0], s[1], s[2], 0xFE);
  const __m128i y = _mm_ternarylogic_epi32(s[3], s[4], s[5], 0xFE);
  const __m128i z = _mm_or_si128(s[6], s[7]);
  b = _mm_xor_si128(b, _mm_rol_epi32(_mm_ternarylogic_epi32(x, y, z, 0xFE), 11));
}

// Eight steps with the subkeys in order, or in reverse; odd steps update b
// from a, even steps a from b.
template <bool Up>
VY_CHAIN_INLINE void EightSteps(const TChainTables& t, const __m128i (&k)[8], __m128i& a, __m128i& b) {
#pragma GCC unroll 4
  for (int i = 0; i < 8; i += 2) {
    Step(t, a, b, k[Up ? i : 7 - i]);
    Step(t, b, a, k[Up ? i + 1 : 6 - i]);
  }
}

VY_CHAIN void RunChain(Gost28147Cycle cycle, const uint8_t (*low)[32], const uint8_t (*high)[32], const uint32_t* key,
                       uint32_t& a, uint32_t& b) {
  TChainTables t;
  for (int j = 0; j < 4; ++j) {
    t.low[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low[j]));
    t.high[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(high[j]));
  }
  __m128i k[8];
  for (int i = 0; i < 8; ++i) k[i] = _mm_cvtsi32_si128(int(key[i]));
  __m128i x = _mm_cvtsi32_si128(int(a)), y = _mm_cvtsi32_si128(int(b));
  if (cycle == Gost28147Cycle::kEncrypt) {
    for (int pass = 0; pass < 3; ++pass) EightSteps<true>(t, k, x, y);
    EightSteps<false>(t, k, x, y);
  } else if (cycle == Gost28147Cycle::kDecrypt) {
    EightSteps<true>(t, k, x, y);
    for (int pass = 0; pass < 3; ++pass) EightSteps<false>(t, k, x, y);
  } else {
    for (int pass = 0; pass < 2; ++pass) EightSteps<true>(t, k, x, y);
  }
  a = uint32_t(_mm_cvtsi128_si32(x));
  b = uint32_t(_mm_cvtsi128_si32(y));
}

}  // namespace

bool Gost28147ShuffleChainAvailable() {
  static const bool available = CpuHas(CpuFeature::kAvx512Vl) && CpuHas(CpuFeature::kAvx512Bw);
  return available;
}

void Gost28147ShuffleChain(Gost28147Cycle cycle, const uint8_t (*low)[32], const uint8_t (*high)[32],
                           const uint32_t* k, uint32_t& a, uint32_t& b) {
  RunChain(cycle, low, high, k, a, b);
}
#else
bool Gost28147ShuffleChainAvailable() { return false; }
// Never reached: the caller checks Gost28147ShuffleChainAvailable() first.
void Gost28147ShuffleChain(Gost28147Cycle, const uint8_t (*)[32], const uint8_t (*)[32], const uint32_t*, uint32_t&,
                           uint32_t&) {}
#endif

}  // namespace cryptolib
