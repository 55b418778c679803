#include "cryptolib/sym/chacha20/chacha20_lanes_avx2.h"

#include <cstddef>

#include "cryptolib/common/vector_wipe.h"
#include "cryptolib/sym/chacha20/poly1305_accumulator.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace cryptolib {

#if defined(__x86_64__)  // the rounds need sixteen vector registers

#define VY_CHACHA_AVX2_TARGET __attribute__((target("avx2")))
#define VY_CHACHA_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace {

VY_CHACHA_AVX2_INLINE __m256i Add(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
VY_CHACHA_AVX2_INLINE __m256i Xor(__m256i a, __m256i b) { return _mm256_xor_si256(a, b); }

// Rotations by whole bytes as byte shuffles.
alignas(32) const uint8_t kRotl16[32] = {2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13,
                                         2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13};
alignas(32) const uint8_t kRotl8[32] = {3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14,
                                        3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14};

// What a call keeps on the stack: the state words in every lane (the
// counters in word 12), read as memory operands at the start and the end of
// each group; the group's words 10 and 11 and two scratch slots; the byte
// shuffles' masks. The rounds address the slots from the frame's start.
// With Poly1305 in the same pass, its accumulator, key words and data.
struct GroupFrame {
  __m256i words[16];
  __m256i c2, c3, scratch[2];
  __m256i rotl16, rotl8;
  uint64_t macH[3], macR0, macR1, macS1;
  const uint8_t* macData;
};
#define VY_CHACHA_FRAME_C2 "512"
#define VY_CHACHA_FRAME_C3 "544"
#define VY_CHACHA_FRAME_S0 "576"
#define VY_CHACHA_FRAME_S1 "608"
#define VY_CHACHA_FRAME_ROTL16 "640"
#define VY_CHACHA_FRAME_ROTL8 "672"
static_assert(offsetof(GroupFrame, c2) == 512 && offsetof(GroupFrame, c3) == 544, "row c slots");
static_assert(offsetof(GroupFrame, scratch) == 576 && offsetof(GroupFrame, rotl16) == 640 &&
                  offsetof(GroupFrame, rotl8) == 672,
              "scratch and mask slots");
#define VY_CHACHA_FRAME_MAC_H0 "704"
#define VY_CHACHA_FRAME_MAC_H1 "712"
#define VY_CHACHA_FRAME_MAC_H2 "720"
#define VY_CHACHA_FRAME_MAC_R0 "728"
#define VY_CHACHA_FRAME_MAC_R1 "736"
#define VY_CHACHA_FRAME_MAC_S1 "744"
#define VY_CHACHA_FRAME_MAC_DATA "752"
static_assert(offsetof(GroupFrame, macH) == 704 && offsetof(GroupFrame, macR0) == 728 &&
                  offsetof(GroupFrame, macR1) == 736 && offsetof(GroupFrame, macS1) == 744 &&
                  offsetof(GroupFrame, macData) == 752,
              "Poly1305 slots");

// The rounds are written out in assembly: sixteen state words and two
// temporaries need eighteen of the sixteen registers, and the compiler,
// left to place them, stored and moved words beyond the two a half-round
// must move (143 instructions a double round where 138 do).
//
// Half a quarter round on two quarter rounds side by side: a += b; d ^= a;
// d <<<= 16 (or 8: the byte shuffle whose mask is at `mask`); then c += d;
// b ^= c; b <<<= n (12 or 7) through the temporaries ymm14, ymm15.
#define VY_CHACHA_ADD_XOR_SHUFFLE(a0, b0, d0, a1, b1, d1, mask) \
  "vpaddd %[" b0 "], %[" a0 "], %[" a0 "]\n\t"                  \
  "vpaddd %[" b1 "], %[" a1 "], %[" a1 "]\n\t"                  \
  "vpxor %[" a0 "], %[" d0 "], %[" d0 "]\n\t"                   \
  "vpxor %[" a1 "], %[" d1 "], %[" d1 "]\n\t"                   \
  "vpshufb " mask "(%[frame]), %[" d0 "], %[" d0 "]\n\t"        \
  "vpshufb " mask "(%[frame]), %[" d1 "], %[" d1 "]\n\t"
#define VY_CHACHA_ADD_XOR_ROTATE(c0, d0, b0, c1, d1, b1, n) \
  "vpaddd %[" d0 "], %[" c0 "], %[" c0 "]\n\t"              \
  "vpaddd %[" d1 "], %[" c1 "], %[" c1 "]\n\t"              \
  "vpxor %[" c0 "], %[" b0 "], %[" b0 "]\n\t"               \
  "vpxor %[" c1 "], %[" b1 "], %[" b1 "]\n\t"               \
  "vpslld $" #n ", %[" b0 "], %%ymm14\n\t"                  \
  "vpslld $" #n ", %[" b1 "], %%ymm15\n\t"                  \
  "vpsrld $32-" #n ", %[" b0 "], %[" b0 "]\n\t"             \
  "vpsrld $32-" #n ", %[" b1 "], %[" b1 "]\n\t"             \
  "vpor %%ymm14, %[" b0 "], %[" b0 "]\n\t"                  \
  "vpor %%ymm15, %[" b1 "], %[" b1 "]\n\t"
// Two quarter rounds side by side, (a0, b0, c0, d0) and (a1, b1, c1, d1).
#define VY_CHACHA_TWO_QUARTER_ROUNDS(a0, b0, c0, d0, a1, b1, c1, d1)   \
  VY_CHACHA_ADD_XOR_SHUFFLE(a0, b0, d0, a1, b1, d1, VY_CHACHA_FRAME_ROTL16) \
  VY_CHACHA_ADD_XOR_ROTATE(c0, d0, b0, c1, d1, b1, 12)                 \
  VY_CHACHA_ADD_XOR_SHUFFLE(a0, b0, d0, a1, b1, d1, VY_CHACHA_FRAME_ROTL8)  \
  VY_CHACHA_ADD_XOR_ROTATE(c0, d0, b0, c1, d1, b1, 7)
// Row c's two registers hand their words to the frame's slots at out0 and
// out1 and take those at in0 and in1.
#define VY_CHACHA_SWAP_ROW_C(out0, out1, in0, in1) \
  "vmovdqa %[cx], " out0 "(%[frame])\n\t"          \
  "vmovdqa %[cy], " out1 "(%[frame])\n\t"          \
  "vmovdqa " in0 "(%[frame]), %[cx]\n\t"           \
  "vmovdqa " in1 "(%[frame]), %[cy]\n\t"

// Poly1305's block steps on the integer units while the vector units run
// the rounds, Poly1305Accumulator::Absorb(block, 1) block after block. The
// step's registers hold a = h + the next block + 2^128 (r8, r9, r10), so
// that the product starts as soon as the last step's fold is done: the
// next block and its 2^128 go into the product's sums before the fold,
// which takes them like any other part of the product. r0, r1, s1 = r1 +
// r1 / 4 are read from the frame, rsi points to the next block.
//
// The product as in Absorb: d0 = a0 r0 + a1 s1 (r8, once a0 is in rdx),
// d1 = a0 r1 + a1 r0 + a2 s1 + d0's high word (r9, once a1 is in rdx), d2 =
// a2 r0 + d1's high word (rdi). The words below 2^62 (the high words of
// a0 r0 and a1 s1, and a2 s1) add up without a carry (rbx); the full words
// add into d1 with their carries into d2. Then 5 (d2 >> 2) folds into the
// low words and d2 & 3 stays (r10), so that a2 <= 4 again.
#define VY_CHACHA_FRAME(slot) slot "(%[frame])"
#define VY_POLY1305_PRODUCTS_AND_SUMS(next_low, next_high)              \
  "movq %%r8, %%rdx\n\t"                                                \
  "mulxq " VY_CHACHA_FRAME(VY_CHACHA_FRAME_MAC_R0) ", %%r8, %%rbx\n\t"  \
  "mulxq " VY_CHACHA_FRAME(VY_CHACHA_FRAME_MAC_R1) ", %%rcx, %%rdi\n\t" \
  "movq %%r9, %%rdx\n\t"                                                \
  "mulxq " VY_CHACHA_FRAME(VY_CHACHA_FRAME_MAC_S1) ", %%r11, %%r12\n\t" \
  next_low                                                              \
  "addq %%r11, %%r8\n\t"                                                \
  "adcq %%r12, %%rbx\n\t"                                               \
  "mulxq " VY_CHACHA_FRAME(VY_CHACHA_FRAME_MAC_R0) ", %%r9, %%r12\n\t"  \
  "movq %%r10, %%r13\n\t"                                               \
  "imulq " VY_CHACHA_FRAME(VY_CHACHA_FRAME_MAC_S1) ", %%r13\n\t"        \
  "imulq " VY_CHACHA_FRAME(VY_CHACHA_FRAME_MAC_R0) ", %%r10\n\t"        \
  "addq %%r13, %%rbx\n\t"                                               \
  next_high                                                             \
  "addq %%rcx, %%r9\n\t"                                                \
  "adcq %%r12, %%rdi\n\t"                                               \
  "addq %%rbx, %%r9\n\t"                                                \
  "adcq %%r10, %%rdi\n\t"
#define VY_POLY1305_FOLD  \
  "movq %%rdi, %%r10\n\t" \
  "movq %%rdi, %%r11\n\t" \
  "andq $-4, %%rdi\n\t"   \
  "shrq $2, %%r11\n\t"    \
  "andq $3, %%r10\n\t"    \
  "addq %%r11, %%rdi\n\t" \
  "addq %%rdi, %%r8\n\t"  \
  "adcq $0, %%r9\n\t"     \
  "adcq $0, %%r10\n\t"
// The next block's words and 2^128, added into d0 and d1.
#define VY_POLY1305_NEXT_LOW "addq (%%rsi), %%r8\n\tadcq $0, %%rbx\n\t"
#define VY_POLY1305_NEXT_HIGH "addq 8(%%rsi), %%rcx\n\tadcq $1, %%rdi\n\tleaq 16(%%rsi), %%rsi\n\t"
// a = h + the block at rsi + 2^128, before a group's first step.
#define VY_POLY1305_FIRST_BLOCK \
  "addq (%%rsi), %%r8\n\t"      \
  "adcq 8(%%rsi), %%r9\n\t"     \
  "adcq $1, %%r10\n\t"          \
  "leaq 16(%%rsi), %%rsi\n\t"
// a r plus the next block; a r alone after the group's last block.
#define VY_POLY1305_BLOCK_STEP \
  VY_POLY1305_PRODUCTS_AND_SUMS(VY_POLY1305_NEXT_LOW, VY_POLY1305_NEXT_HIGH) VY_POLY1305_FOLD
#define VY_POLY1305_LAST_BLOCK_STEP VY_POLY1305_PRODUCTS_AND_SUMS("", "") VY_POLY1305_FOLD

// The ten double rounds on the state of eight blocks, word i of the eight
// blocks a register: rows a, b, d and words 8, 9 of row c in registers
// (cx, cy), words 10, 11 in the frame (c2, c3). Each half of a double round
// takes two quarter rounds in registers, then row c's registers swap their
// words with the two in the frame: the columns (0 4 8 12) (1 5 9 13) on
// words 8, 9, then (2 6 10 14) (3 7 11 15) on 10, 11; the diagonals
// (0 5 10 15) (1 6 11 12) on 10, 11, then (2 7 8 13) (3 4 9 14) on 8, 9,
// which leaves every word where it started. The scratch slots hold words 8,
// 9 meanwhile. With kHashing, Poly1305 takes the 32 blocks at the frame's
// data pointer meanwhile: three a double round, two after.
template <bool kHashing>
VY_CHACHA_AVX2_INLINE void DoubleRounds(GroupFrame& frame, __m256i& a0, __m256i& a1, __m256i& a2, __m256i& a3,
                                        __m256i& b0, __m256i& b1, __m256i& b2, __m256i& b3, __m256i& c0,
                                        __m256i& c1, __m256i& d0, __m256i& d1, __m256i& d2, __m256i& d3) {
  uint32_t round;
#define VY_CHACHA_ROUND_OPERANDS                                                                                 \
  : [a0] "+x"(a0), [a1] "+x"(a1), [a2] "+x"(a2), [a3] "+x"(a3), [b0] "+x"(b0), [b1] "+x"(b1), [b2] "+x"(b2), \
    [b3] "+x"(b3), [cx] "+x"(c0), [cy] "+x"(c1), [d0] "+x"(d0), [d1] "+x"(d1), [d2] "+x"(d2), [d3] "+x"(d3),   \
    [round] "=&r"(round)                                                                                       \
  : [frame] "r"(&frame)
  if constexpr (!kHashing) {
    __asm__ volatile(
        "movl $10, %k[round]\n\t"
        "1:\n\t"
        VY_CHACHA_TWO_QUARTER_ROUNDS("a0", "b0", "cx", "d0", "a1", "b1", "cy", "d1")
        VY_CHACHA_SWAP_ROW_C(VY_CHACHA_FRAME_S0, VY_CHACHA_FRAME_S1, VY_CHACHA_FRAME_C2, VY_CHACHA_FRAME_C3)
        VY_CHACHA_TWO_QUARTER_ROUNDS("a2", "b2", "cx", "d2", "a3", "b3", "cy", "d3")
        VY_CHACHA_TWO_QUARTER_ROUNDS("a0", "b1", "cx", "d3", "a1", "b2", "cy", "d0")
        VY_CHACHA_SWAP_ROW_C(VY_CHACHA_FRAME_C2, VY_CHACHA_FRAME_C3, VY_CHACHA_FRAME_S0, VY_CHACHA_FRAME_S1)
        VY_CHACHA_TWO_QUARTER_ROUNDS("a2", "b3", "cx", "d1", "a3", "b0", "cy", "d2")
        "decl %k[round]\n\t"
        "jnz 1b\n\t"
        VY_CHACHA_ROUND_OPERANDS
        : "xmm14", "xmm15", "cc", "memory");
  } else {
    __asm__ volatile(
        "movq " VY_CHACHA_FRAME(VY_CHACHA_FRAME_MAC_H0) ", %%r8\n\t"
        "movq " VY_CHACHA_FRAME(VY_CHACHA_FRAME_MAC_H1) ", %%r9\n\t"
        "movq " VY_CHACHA_FRAME(VY_CHACHA_FRAME_MAC_H2) ", %%r10\n\t"
        "movq " VY_CHACHA_FRAME(VY_CHACHA_FRAME_MAC_DATA) ", %%rsi\n\t"
        VY_POLY1305_FIRST_BLOCK
        "movl $10, %k[round]\n\t"
        "1:\n\t"
        VY_CHACHA_TWO_QUARTER_ROUNDS("a0", "b0", "cx", "d0", "a1", "b1", "cy", "d1")
        VY_POLY1305_BLOCK_STEP
        VY_CHACHA_SWAP_ROW_C(VY_CHACHA_FRAME_S0, VY_CHACHA_FRAME_S1, VY_CHACHA_FRAME_C2, VY_CHACHA_FRAME_C3)
        VY_CHACHA_TWO_QUARTER_ROUNDS("a2", "b2", "cx", "d2", "a3", "b3", "cy", "d3")
        VY_POLY1305_BLOCK_STEP
        VY_CHACHA_TWO_QUARTER_ROUNDS("a0", "b1", "cx", "d3", "a1", "b2", "cy", "d0")
        VY_POLY1305_BLOCK_STEP
        VY_CHACHA_SWAP_ROW_C(VY_CHACHA_FRAME_C2, VY_CHACHA_FRAME_C3, VY_CHACHA_FRAME_S0, VY_CHACHA_FRAME_S1)
        VY_CHACHA_TWO_QUARTER_ROUNDS("a2", "b3", "cx", "d1", "a3", "b0", "cy", "d2")
        "decl %k[round]\n\t"
        "jnz 1b\n\t"
        VY_POLY1305_BLOCK_STEP
        VY_POLY1305_LAST_BLOCK_STEP
        "movq %%r8, " VY_CHACHA_FRAME(VY_CHACHA_FRAME_MAC_H0) "\n\t"
        "movq %%r9, " VY_CHACHA_FRAME(VY_CHACHA_FRAME_MAC_H1) "\n\t"
        "movq %%r10, " VY_CHACHA_FRAME(VY_CHACHA_FRAME_MAC_H2) "\n\t"
        "movq %%rsi, " VY_CHACHA_FRAME(VY_CHACHA_FRAME_MAC_DATA) "\n\t"
        VY_CHACHA_ROUND_OPERANDS
        : "rbx", "rcx", "rdx", "rsi", "rdi", "r8", "r9", "r10", "r11", "r12", "r13", "xmm14", "xmm15", "cc", "memory");
  }
#undef VY_CHACHA_ROUND_OPERANDS
}

#undef VY_CHACHA_ADD_XOR_SHUFFLE
#undef VY_CHACHA_ADD_XOR_ROTATE
#undef VY_CHACHA_TWO_QUARTER_ROUNDS
#undef VY_CHACHA_SWAP_ROW_C
#undef VY_CHACHA_FRAME_C2
#undef VY_CHACHA_FRAME_C3
#undef VY_CHACHA_FRAME_S0
#undef VY_CHACHA_FRAME_S1
#undef VY_CHACHA_FRAME_ROTL16
#undef VY_CHACHA_FRAME_ROTL8
#undef VY_CHACHA_FRAME_MAC_H0
#undef VY_CHACHA_FRAME_MAC_H1
#undef VY_CHACHA_FRAME_MAC_H2
#undef VY_CHACHA_FRAME_MAC_R0
#undef VY_CHACHA_FRAME_MAC_R1
#undef VY_CHACHA_FRAME_MAC_S1
#undef VY_CHACHA_FRAME_MAC_DATA
#undef VY_CHACHA_FRAME
#undef VY_POLY1305_PRODUCTS_AND_SUMS
#undef VY_POLY1305_FOLD
#undef VY_POLY1305_NEXT_LOW
#undef VY_POLY1305_NEXT_HIGH
#undef VY_POLY1305_FIRST_BLOCK
#undef VY_POLY1305_BLOCK_STEP
#undef VY_POLY1305_LAST_BLOCK_STEP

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

template <bool kHashing>
VY_CHACHA_AVX2_INLINE void Group(GroupFrame& frame, const uint8_t* in, uint8_t* out) {
  // The words' address hidden from the compiler, so that it reads them where
  // they are rather than keeping copies of its own on the stack (the
  // rounds' memory clobber makes it read them again after).
  const __m256i* words = frame.words;
  __asm__("" : "+r"(words));
  __m256i a0 = words[0], a1 = words[1], a2 = words[2], a3 = words[3];
  __m256i b0 = words[4], b1 = words[5], b2 = words[6], b3 = words[7];
  __m256i c0 = words[8], c1 = words[9];
  frame.c2 = words[10], frame.c3 = words[11];
  __m256i d0 = words[12], d1 = words[13], d2 = words[14], d3 = words[15];
  DoubleRounds<kHashing>(frame, a0, a1, a2, a3, b0, b1, b2, b3, c0, c1, d0, d1, d2, d3);
  // Rows a and b (words 0 to 7) out first, then c and d.
  __m256i a[4] = {Add(a0, words[0]), Add(a1, words[1]), Add(a2, words[2]), Add(a3, words[3])};
  __m256i b[4] = {Add(b0, words[4]), Add(b1, words[5]), Add(b2, words[6]), Add(b3, words[7])};
  StoreWords(out, in, a, b, 0);
  __m256i c[4] = {Add(c0, words[8]), Add(c1, words[9]), Add(frame.c2, words[10]), Add(frame.c3, words[11])};
  __m256i d[4] = {Add(d0, words[12]), Add(d1, words[13]), Add(d2, words[14]), Add(d3, words[15])};
  StoreWords(out, in, c, d, 8);
}

// The frame's state words, counters and masks for a call from `counter` on.
VY_CHACHA_AVX2_INLINE void StartFrame(GroupFrame& frame, const uint32_t* state, uint32_t counter) {
  for (int i = 0; i < 16; ++i) frame.words[i] = _mm256_set1_epi32(int(state[i]));
  frame.rotl16 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kRotl16));
  frame.rotl8 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kRotl8));
  frame.words[12] = Add(_mm256_set1_epi32(int(counter)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

template <bool kHashing>
VY_CHACHA_AVX2_INLINE void Groups(GroupFrame& frame, const uint8_t* in, uint8_t* out, uint32_t groups) {
  for (uint32_t g = 0; g < groups; ++g) {
    Group<kHashing>(frame, in + 512 * g, out + 512 * g);
    frame.words[12] = Add(frame.words[12], _mm256_set1_epi32(8));
  }
}

// The key words and the rounds' words off the stack (the accumulator and r
// too, when hashing).
VY_CHACHA_AVX2_INLINE void EndFrame(GroupFrame& frame) {
  WipeAlignedAvx2(&frame, sizeof frame);
  _mm256_zeroupper();
}

}  // namespace

VY_CHACHA_AVX2_TARGET uint32_t ChaCha20Avx2Groups(const uint32_t state[16], uint32_t counter, const uint8_t* in,
                                                  uint8_t* out, uint32_t groups) {
  // The state words broadcast once a call, not once a group.
  alignas(32) GroupFrame frame;
  StartFrame(frame, state, counter);
  Groups<false>(frame, in, out, groups);
  EndFrame(frame);
  return 8 * groups;
}

VY_CHACHA_AVX2_TARGET uint32_t ChaCha20Avx2GroupsHashing(const uint32_t state[16], uint32_t counter,
                                                         const uint8_t* in, uint8_t* out, uint32_t groups,
                                                         Poly1305Accumulator& mac, const uint8_t* macData) {
  alignas(32) GroupFrame frame;
  StartFrame(frame, state, counter);
  frame.macH[0] = mac.h0, frame.macH[1] = mac.h1, frame.macH[2] = mac.h2;
  frame.macR0 = mac.r0, frame.macR1 = mac.r1, frame.macS1 = mac.s1;
  frame.macData = macData;
  Groups<true>(frame, in, out, groups);
  mac.h0 = frame.macH[0], mac.h1 = frame.macH[1], mac.h2 = frame.macH[2];
  EndFrame(frame);
  return 8 * groups;
}

#else

uint32_t ChaCha20Avx2Groups(const uint32_t*, uint32_t, const uint8_t*, uint8_t*, uint32_t) { return 0; }
uint32_t ChaCha20Avx2GroupsHashing(const uint32_t*, uint32_t, const uint8_t*, uint8_t*, uint32_t, Poly1305Accumulator&,
                                   const uint8_t*) {
  return 0;
}

#endif

}  // namespace cryptolib
