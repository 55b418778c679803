#include "cryptolib/sym/chacha20/chacha20_lanes_avx512.h"

#include "cryptolib/common/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define VY_CHACHA512_TARGET __attribute__((target("avx512f")))
#define VY_CHACHA512_INLINE __attribute__((target("avx512f"), always_inline)) inline
#endif

namespace cryptolib {

bool ChaCha20Avx512InUse() {
#if defined(__x86_64__)
  static const bool inUse = CpuHas(CpuFeature::kAvx512Vl);
  return inUse;
#else
  return false;
#endif
}

#if defined(__x86_64__)

namespace {

// The shuffles through their zero-masking forms with every lane kept: GCC 12
// compiles the unmasked intrinsics with an undefined pass-through register
// that trips -Wmaybe-uninitialized; the instructions are the same.
constexpr __mmask16 kAll = 0xFFFF;

// The rounds through the compiler's vector extension, which GCC and Clang
// both compile to vpaddd, vpxord and vprold with the words kept in registers
// across the round loop (the rotate intrinsics made GCC 12 copy every
// register once a round).
using U32x16 = uint32_t __attribute__((vector_size(64)));

template <int N>
VY_CHACHA512_INLINE void Rotl(U32x16& v) {
  v = (v << N) | (v >> (32 - N));
}

VY_CHACHA512_INLINE void QuarterRound(U32x16& a, U32x16& b, U32x16& c, U32x16& d) {
  a += b; d ^= a; Rotl<16>(d);
  c += d; b ^= c; Rotl<12>(b);
  a += b; d ^= a; Rotl<8>(d);
  c += d; b ^= c; Rotl<7>(b);
}

// Words k to k + 3 of sixteen blocks (one register a word, block i in lane
// i) become, in each 128-bit quarter q, those four words of block 4q + j in
// register j: 4x4 transpositions inside the quarters.
VY_CHACHA512_INLINE void TransposeInQuarters(__m512i& a, __m512i& b, __m512i& c, __m512i& d) {
  const __m512i ab0 = _mm512_maskz_unpacklo_epi32(kAll, a, b), ab1 = _mm512_maskz_unpackhi_epi32(kAll, a, b);
  const __m512i cd0 = _mm512_maskz_unpacklo_epi32(kAll, c, d), cd1 = _mm512_maskz_unpackhi_epi32(kAll, c, d);
  a = _mm512_maskz_unpacklo_epi64(0xFF, ab0, cd0);
  b = _mm512_maskz_unpackhi_epi64(0xFF, ab0, cd0);
  c = _mm512_maskz_unpacklo_epi64(0xFF, ab1, cd1);
  d = _mm512_maskz_unpackhi_epi64(0xFF, ab1, cd1);
}

// out = in XOR block, for one 64-byte block.
VY_CHACHA512_INLINE void XorStore(uint8_t* out, const uint8_t* in, __m512i block) {
  _mm512_storeu_si512(out, _mm512_xor_si512(_mm512_loadu_si512(in), block));
}

// a, b, c, d hold words 0-3, 4-7, 8-11 and 12-15 of blocks j, j + 4, j + 8
// and j + 12, a block a quarter: the quarters regathered give the four
// blocks whole, each XORed into its 64 bytes.
VY_CHACHA512_INLINE void StoreBlocks(uint8_t* out, const uint8_t* in, __m512i a, __m512i b, __m512i c, __m512i d) {
  const __m512i ab01 = _mm512_maskz_shuffle_i32x4(kAll, a, b, 0x44), ab23 = _mm512_maskz_shuffle_i32x4(kAll, a, b, 0xEE);
  const __m512i cd01 = _mm512_maskz_shuffle_i32x4(kAll, c, d, 0x44), cd23 = _mm512_maskz_shuffle_i32x4(kAll, c, d, 0xEE);
  XorStore(out, in, _mm512_maskz_shuffle_i32x4(kAll, ab01, cd01, 0x88));
  XorStore(out + 256, in + 256, _mm512_maskz_shuffle_i32x4(kAll, ab01, cd01, 0xDD));
  XorStore(out + 512, in + 512, _mm512_maskz_shuffle_i32x4(kAll, ab23, cd23, 0x88));
  XorStore(out + 768, in + 768, _mm512_maskz_shuffle_i32x4(kAll, ab23, cd23, 0xDD));
}

// Sixteen blocks from block counter `counter`: the input words broadcast
// straight from the state, the rounds, the input added back and the blocks
// turned out of the word-a-register form by unpacks and 128-bit shuffles
// only.
VY_CHACHA512_INLINE void Group(const uint32_t* state, U32x16 counters, const uint8_t* in, uint8_t* out) {
  U32x16 x[16];
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) x[i] = i == 12 ? counters : U32x16{} + state[i];
  for (int round = 0; round < 10; ++round) {
    QuarterRound(x[0], x[4], x[8], x[12]);
    QuarterRound(x[1], x[5], x[9], x[13]);
    QuarterRound(x[2], x[6], x[10], x[14]);
    QuarterRound(x[3], x[7], x[11], x[15]);
    QuarterRound(x[0], x[5], x[10], x[15]);
    QuarterRound(x[1], x[6], x[11], x[12]);
    QuarterRound(x[2], x[7], x[8], x[13]);
    QuarterRound(x[3], x[4], x[9], x[14]);
  }
  __m512i w[16];
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) w[i] = __m512i(x[i] + (i == 12 ? counters : U32x16{} + state[i]));
#pragma GCC unroll 4
  for (int k = 0; k < 16; k += 4) TransposeInQuarters(w[k], w[k + 1], w[k + 2], w[k + 3]);
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) StoreBlocks(out + 64 * j, in + 64 * j, w[j], w[4 + j], w[8 + j], w[12 + j]);
}

}  // namespace

VY_CHACHA512_TARGET uint32_t ChaCha20Avx512Groups(const uint32_t* state, const uint8_t* in, uint8_t* out,
                                                  uint32_t groups) {
  const U32x16 lanes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  U32x16 counters = lanes + state[12];
  for (uint32_t g = 0; g < groups; ++g) {
    Group(state, counters, in + 1024 * size_t(g), out + 1024 * size_t(g));
    counters += 16;
  }
  return 16 * groups;
}

#else

uint32_t ChaCha20Avx512Groups(const uint32_t*, const uint8_t*, uint8_t*, uint32_t) { return 0; }

#endif

}  // namespace cryptolib
