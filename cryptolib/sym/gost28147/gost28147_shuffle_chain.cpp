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

// Every step below is an addition, a shift, a rotation, a logic operation or
// a byte shuffle under a fixed mask, all in registers: the only loads are of
// the tables and subkeys at fixed places, and nothing branches on the key or
// the data. (Valgrind does not run AVX-512, so the memcheck cases reach the
// 64-bit rows instead; this form is what keeps the two alike.)
//
// The S-box rows 2j and 2j + 1 in one 16-byte table: entry n holds row
// 2j's entry n in its low nibble and row 2j + 1's in its high nibble.
struct TChainTables {
  __m128i pair[4];
};

// The registers and subkeys live twice, in dwords 0 and 1 of a 64-bit lane:
// dword 0 is indexed by its low nibbles, dword 1 (shifted down by four) by
// its high nibbles, so one shuffle per row pair looks up both nibbles of its
// byte. Shuffle j keeps bytes j and 4 + j alone (zero masking), so the four
// results are disjoint; their OR, masked to the low nibbles of dword 0 and
// the high nibbles of dword 1, holds the substituted word split between the
// two dwords.
//
// b ^= F(a + k) is then b ^ rot11(y0) ^ rot11(y1) in both dwords: the 64-bit
// rotations of y by 11 and by 43 each give one dword's rotation in one half
// and the other's in the other, spilling bits across the halves that the
// other rotation puts back, so their XOR is the two 32-bit rotations summed.
// The step's path is the add, the shift, the mask, the shuffles (four on the
// shuffle port), the masking OR, the two rotations side by side and one
// three-way XOR.
VY_CHAIN_INLINE void Step(const TChainTables& t, __m128i a, __m128i& b, __m128i k) {
  const __m128i w = _mm_add_epi32(a, k);
  const __m128i index = _mm_and_si128(_mm_srlv_epi32(w, _mm_set_epi32(0, 0, 4, 0)), _mm_set1_epi8(0x0F));
  __m128i s[4];
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) s[j] = _mm_maskz_shuffle_epi8(__mmask16(0x11u << j), t.pair[j], index);
  const __m128i halves = _mm_set_epi32(0, 0, int(0xF0F0F0F0u), 0x0F0F0F0F);
  // (s0 | s1 | s2), then (x | s3) & halves.
  const __m128i x = _mm_ternarylogic_epi32(s[0], s[1], s[2], 0xFE);
  const __m128i y = _mm_ternarylogic_epi32(x, s[3], halves, 0xA8);
  b = _mm_ternarylogic_epi32(b, _mm_rol_epi64(y, 11), _mm_rol_epi64(y, 43), 0x96);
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
  for (int j = 0; j < 4; ++j)
    t.pair[j] = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low[j])),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(high[j])));
  // v in dwords 0 and 1.
  const auto twice = [](uint32_t v) { return _mm_shuffle_epi32(_mm_cvtsi32_si128(int(v)), 0x50); };
  __m128i k[8];
  for (int i = 0; i < 8; ++i) k[i] = twice(key[i]);
  __m128i x = twice(a), y = twice(b);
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
