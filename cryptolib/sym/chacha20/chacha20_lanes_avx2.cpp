#include "cryptolib/sym/chacha20/chacha20_lanes_avx2.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace cryptolib {

#if defined(__x86_64__) || defined(__i386__)

#define VY_CHACHA_AVX2_TARGET __attribute__((target("avx2")))
#define VY_CHACHA_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace {

VY_CHACHA_AVX2_INLINE __m256i Add(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
VY_CHACHA_AVX2_INLINE __m256i Xor(__m256i a, __m256i b) { return _mm256_xor_si256(a, b); }
template <int N>
VY_CHACHA_AVX2_INLINE __m256i Rotl(__m256i v) {
  return _mm256_or_si256(_mm256_slli_epi32(v, N), _mm256_srli_epi32(v, 32 - N));
}
// Rotations by whole bytes as byte shuffles, their masks read from memory as
// operands (a register for each would push a state word out).
alignas(32) const uint8_t kRotl16[32] = {2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13,
                                         2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13};
alignas(32) const uint8_t kRotl8[32] = {3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14,
                                        3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14};
VY_CHACHA_AVX2_INLINE __m256i Shuffle(__m256i v, const uint8_t* mask) {
  // The mask stays a memory operand, and the word is shuffled in its own
  // register.
  __asm__("vpshufb %1, %0, %0" : "+x"(v) : "m"(*reinterpret_cast<const __m256i*>(mask)));
  return v;
}

// Two quarter rounds side by side, (a0, b0, c0, d0) and (a1, b1, c1, d1).
VY_CHACHA_AVX2_INLINE void TwoQuarterRounds(__m256i& a0, __m256i& b0, __m256i& c0, __m256i& d0, __m256i& a1,
                                            __m256i& b1, __m256i& c1, __m256i& d1) {
  a0 = Add(a0, b0), a1 = Add(a1, b1);
  d0 = Shuffle(Xor(d0, a0), kRotl16), d1 = Shuffle(Xor(d1, a1), kRotl16);
  c0 = Add(c0, d0), c1 = Add(c1, d1);
  b0 = Rotl<12>(Xor(b0, c0)), b1 = Rotl<12>(Xor(b1, c1));
  a0 = Add(a0, b0), a1 = Add(a1, b1);
  d0 = Shuffle(Xor(d0, a0), kRotl8), d1 = Shuffle(Xor(d1, a1), kRotl8);
  c0 = Add(c0, d0), c1 = Add(c1, d1);
  b0 = Rotl<7>(Xor(b0, c0)), b1 = Rotl<7>(Xor(b1, c1));
}

// A row word through memory: stored and loaded where the code says, so that
// the compiler keeps the other fifteen values in registers.
struct MemoryWord {
  __m256i value;
  VY_CHACHA_AVX2_INLINE void Put(__m256i v) {
    value = v;
    __asm__("" : "+m"(value));
  }
  VY_CHACHA_AVX2_INLINE __m256i Get() {
    __asm__("" : "+m"(value));
    return value;
  }
};

VY_CHACHA_AVX2_INLINE __m256i Broadcast(uint32_t w) { return _mm256_set1_epi32(int(w)); }

// 4x4 transposition inside each 128-bit half: afterwards a, b, c, d hold the
// four words (k to k + 3) of blocks 0, 1, 2, 3 (4 to 7 in the upper halves).
VY_CHACHA_AVX2_INLINE void Transpose(__m256i& a, __m256i& b, __m256i& c, __m256i& d) {
  const __m256i t0 = _mm256_unpacklo_epi32(a, b), t1 = _mm256_unpackhi_epi32(a, b);
  const __m256i t2 = _mm256_unpacklo_epi32(c, d), t3 = _mm256_unpackhi_epi32(c, d);
  a = _mm256_unpacklo_epi64(t0, t2);
  b = _mm256_unpackhi_epi64(t0, t2);
  c = _mm256_unpacklo_epi64(t1, t3);
  d = _mm256_unpackhi_epi64(t1, t3);
}

// out = in XOR words k to k + 7 of blocks b and b + 4, from the transposed
// rows lowWords (words k to k + 3) and highWords (k + 4 to k + 7).
VY_CHACHA_AVX2_INLINE void XorStorePair(uint8_t* out, const uint8_t* in, __m256i lowWords, __m256i highWords, int b,
                                        int k) {
  const __m256i first = _mm256_permute2x128_si256(lowWords, highWords, 0x20);
  const __m256i second = _mm256_permute2x128_si256(lowWords, highWords, 0x31);
  const int at = 64 * b + 4 * k, atUpper = 64 * (b + 4) + 4 * k;
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at),
                      Xor(first, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at))));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + atUpper),
                      Xor(second, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + atUpper))));
}

// Eight words k to k + 7 of every block out: lo holds words k to k + 3, hi
// words k + 4 to k + 7, one word of the eight blocks a register.
VY_CHACHA_AVX2_INLINE void StoreWords(uint8_t* out, const uint8_t* in, __m256i (&lo)[4], __m256i (&hi)[4], int k) {
  Transpose(lo[0], lo[1], lo[2], lo[3]);
  Transpose(hi[0], hi[1], hi[2], hi[3]);
#pragma GCC unroll 4
  for (int b = 0; b < 4; ++b) XorStorePair(out, in, lo[b], hi[b], b, k);
}

VY_CHACHA_AVX2_INLINE void Group(const uint32_t* state, uint32_t counter, const uint8_t* in, uint8_t* out) {
  const __m256i counters = Add(Broadcast(counter), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  __m256i a0 = Broadcast(state[0]), a1 = Broadcast(state[1]), a2 = Broadcast(state[2]), a3 = Broadcast(state[3]);
  __m256i b0 = Broadcast(state[4]), b1 = Broadcast(state[5]), b2 = Broadcast(state[6]), b3 = Broadcast(state[7]);
  __m256i c0 = Broadcast(state[8]), c1 = Broadcast(state[9]);
  MemoryWord c2{Broadcast(state[10])}, c3{Broadcast(state[11])};
  __m256i d0 = counters, d1 = Broadcast(state[13]), d2 = Broadcast(state[14]), d3 = Broadcast(state[15]);
#pragma GCC unroll 1
  for (int round = 0; round < 10; ++round) {
    // Columns: (0 4 8 12) (1 5 9 13) with c0, c1 in registers, then
    // (2 6 10 14) (3 7 11 15) with c2, c3.
    TwoQuarterRounds(a0, b0, c0, d0, a1, b1, c1, d1);
    MemoryWord c0m, c1m;
    c0m.Put(c0), c1m.Put(c1);
    __m256i c2r = c2.Get(), c3r = c3.Get();
    TwoQuarterRounds(a2, b2, c2r, d2, a3, b3, c3r, d3);
    // Diagonals: (0 5 10 15) (1 6 11 12) use c2, c3, still in registers;
    // then (2 7 8 13) (3 4 9 14) use c0, c1.
    TwoQuarterRounds(a0, b1, c2r, d3, a1, b2, c3r, d0);
    c2.Put(c2r), c3.Put(c3r);
    c0 = c0m.Get(), c1 = c1m.Get();
    TwoQuarterRounds(a2, b3, c0, d1, a3, b0, c1, d2);
  }
  // Rows a and b (words 0 to 7) out first, then c and d.
  __m256i a[4] = {Add(a0, Broadcast(state[0])), Add(a1, Broadcast(state[1])), Add(a2, Broadcast(state[2])),
                  Add(a3, Broadcast(state[3]))};
  __m256i b[4] = {Add(b0, Broadcast(state[4])), Add(b1, Broadcast(state[5])), Add(b2, Broadcast(state[6])),
                  Add(b3, Broadcast(state[7]))};
  StoreWords(out, in, a, b, 0);
  __m256i c[4] = {Add(c0, Broadcast(state[8])), Add(c1, Broadcast(state[9])), Add(c2.Get(), Broadcast(state[10])),
                  Add(c3.Get(), Broadcast(state[11]))};
  __m256i d[4] = {Add(d0, counters), Add(d1, Broadcast(state[13])), Add(d2, Broadcast(state[14])),
                  Add(d3, Broadcast(state[15]))};
  StoreWords(out, in, c, d, 8);
}

}  // namespace

VY_CHACHA_AVX2_TARGET uint32_t ChaCha20Avx2Groups(const uint32_t state[16], uint32_t counter, const uint8_t* in,
                                                  uint8_t* out, uint32_t groups) {
  for (uint32_t g = 0; g < groups; ++g) Group(state, counter + 8 * g, in + 512 * g, out + 512 * g);
  _mm256_zeroupper();
  return 8 * groups;
}

#else

uint32_t ChaCha20Avx2Groups(const uint32_t*, uint32_t, const uint8_t*, uint8_t*, uint32_t) { return 0; }

#endif

}  // namespace cryptolib
