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

// a, b, c, d hold words 0-3, 4-7, 8-11 and 12-15 of four blocks a
// `spacing` blocks apart, a block a quarter: the quarters regathered give
// the four blocks whole, each XORed into its 64 bytes; only the first
// `stored` of them (a short run's buffers end with its last block).
template <uint32_t Spacing>
VY_CHACHA512_INLINE void StoreBlocks(uint8_t* out, const uint8_t* in, __m512i a, __m512i b, __m512i c, __m512i d,
                                     uint32_t stored = 4) {
  constexpr uint32_t kStep = 64 * Spacing;
  const __m512i ab01 = _mm512_maskz_shuffle_i32x4(kAll, a, b, 0x44), ab23 = _mm512_maskz_shuffle_i32x4(kAll, a, b, 0xEE);
  const __m512i cd01 = _mm512_maskz_shuffle_i32x4(kAll, c, d, 0x44), cd23 = _mm512_maskz_shuffle_i32x4(kAll, c, d, 0xEE);
  if (stored > 0) XorStore(out, in, _mm512_maskz_shuffle_i32x4(kAll, ab01, cd01, 0x88));
  if (stored > 1) XorStore(out + kStep, in + kStep, _mm512_maskz_shuffle_i32x4(kAll, ab01, cd01, 0xDD));
  if (stored > 2) XorStore(out + 2 * kStep, in + 2 * kStep, _mm512_maskz_shuffle_i32x4(kAll, ab23, cd23, 0x88));
  if (stored > 3) XorStore(out + 3 * kStep, in + 3 * kStep, _mm512_maskz_shuffle_i32x4(kAll, ab23, cd23, 0xDD));
}

// How many of the four blocks first, first + 4, first + 8 and first + 12
// lie below `blocks`.
VY_CHACHA512_INLINE uint32_t StoredOf(uint32_t blocks, uint32_t first) {
  return blocks <= first ? 0 : (blocks - first + 3) / 4;
}

// Sixteen blocks from block counter `counter`: the input words broadcast
// straight from the state, the rounds, the input added back and the blocks
// turned out of the word-a-register form by unpacks and 128-bit shuffles
// only; the first `blocks` of them stored.
VY_CHACHA512_INLINE void Group(const uint32_t* state, U32x16 counters, const uint8_t* in, uint8_t* out,
                               uint32_t blocks = 16) {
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
  for (uint32_t j = 0; j < 4; ++j)
    StoreBlocks<4>(out + 64 * j, in + 64 * j, w[j], w[4 + j], w[8 + j], w[12 + j], StoredOf(blocks, j));
}

// Four blocks in rows: a, b, c, d hold words 0-3, 4-7, 8-11 and 12-15,
// block j in quarter j. The diagonal round is the column round after
// rotating the words of b, c and d inside each quarter by 1, 2 and 3.
template <int A, int B, int C, int D>
VY_CHACHA512_INLINE U32x16 RotateWords(U32x16 v) {
  return __builtin_shufflevector(v, v, A, B, C, D, A + 4, B + 4, C + 4, D + 4, A + 8, B + 8, C + 8, D + 8, A + 12,
                                 B + 12, C + 12, D + 12);
}

struct Rows {
  U32x16 a, b, c, d;
};

VY_CHACHA512_INLINE void Diagonalize(Rows& r) {
  r.b = RotateWords<1, 2, 3, 0>(r.b);
  r.c = RotateWords<2, 3, 0, 1>(r.c);
  r.d = RotateWords<3, 0, 1, 2>(r.d);
}
VY_CHACHA512_INLINE void Undiagonalize(Rows& r) {
  r.b = RotateWords<3, 0, 1, 2>(r.b);
  r.c = RotateWords<2, 3, 0, 1>(r.c);
  r.d = RotateWords<1, 2, 3, 0>(r.d);
}

// The rows of four blocks from block counter `counter`, each word of the
// state in every quarter and the counters counter + j in quarter j.
VY_CHACHA512_INLINE Rows StartRows(const uint32_t* state, uint32_t counter) {
  Rows r;
  r.a = U32x16{state[0], state[1], state[2], state[3], state[0], state[1], state[2], state[3],
               state[0], state[1], state[2], state[3], state[0], state[1], state[2], state[3]};
  r.b = U32x16{state[4], state[5], state[6], state[7], state[4], state[5], state[6], state[7],
               state[4], state[5], state[6], state[7], state[4], state[5], state[6], state[7]};
  r.c = U32x16{state[8], state[9], state[10], state[11], state[8], state[9], state[10], state[11],
               state[8], state[9], state[10], state[11], state[8], state[9], state[10], state[11]};
  r.d = U32x16{counter, state[13], state[14], state[15], counter + 1, state[13], state[14], state[15],
               counter + 2, state[13], state[14], state[15], counter + 3, state[13], state[14], state[15]};
  return r;
}

VY_CHACHA512_INLINE void AddRows(Rows& x, const Rows& start) {
  x.a += start.a;
  x.b += start.b;
  x.c += start.c;
  x.d += start.d;
}

// Up to this many blocks take the rows; more take a sixteen-lane group, of
// which the stores drop the blocks past the run. (Eight blocks as two sets of
// rows with their rounds interleaved took twice as long as one set here: the
// compiler spilled them.)
constexpr uint32_t kRowsUpTo = 4;

// Four blocks in rows, the first `blocks` of them stored.
VY_CHACHA512_INLINE void RowBlocks(const uint32_t* state, uint32_t counter, const uint8_t* in, uint8_t* out,
                                   uint32_t blocks) {
  const Rows start = StartRows(state, counter);
  Rows x = start;
  for (int round = 0; round < 10; ++round) {
    QuarterRound(x.a, x.b, x.c, x.d);
    Diagonalize(x);
    QuarterRound(x.a, x.b, x.c, x.d);
    Undiagonalize(x);
  }
  AddRows(x, start);
  StoreBlocks<1>(out, in, __m512i(x.a), __m512i(x.b), __m512i(x.c), __m512i(x.d), blocks);
}

}  // namespace

VY_CHACHA512_TARGET uint32_t ChaCha20Avx512ShortRun(const uint32_t* state, uint32_t counter, const uint8_t* in,
                                                    uint8_t* out, uint32_t blocks) {
  const U32x16 lanes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  for (uint32_t done = 0; done < blocks;) {
    const uint32_t n = blocks - done;
    const size_t at = 64 * size_t(done);
    if (n > kRowsUpTo) {
      Group(state, lanes + (counter + done), in + at, out + at, n < 16 ? n : 16);
      done += n < 16 ? n : 16;
    } else {
      RowBlocks(state, counter + done, in + at, out + at, n);
      done += n;
    }
  }
  return blocks;
}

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
uint32_t ChaCha20Avx512ShortRun(const uint32_t*, uint32_t, const uint8_t*, uint8_t*, uint32_t) { return 0; }

#endif

}  // namespace cryptolib
