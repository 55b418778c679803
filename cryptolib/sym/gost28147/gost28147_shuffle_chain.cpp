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
// a byte shuffle over a fixed table, all in registers: the only loads are of
// the tables and subkeys at fixed places, and nothing branches on the key or
// the data. (Valgrind does not run AVX-512, so the memcheck cases reach the
// nibble chain or the 64-bit rows instead; this form is what keeps them
// alike.)
//
// The S-box rows 2j and 2j + 1 in one 16-byte table: entry n holds row
// 2j's entry n in its low nibble and row 2j + 1's in its high nibble.
// others[j] has bit 7 set in every byte but j and 4 + j.
struct TChainTables {
  __m128i pair[4];
  __m128i others[4];
};

// The registers fill every dword of a vector (the subkey is added as a
// broadcast); in the 64-bit lane that counts, dword 0 is indexed by its low
// nibbles, dword 1 (shifted down by four) by its high nibbles, so one shuffle
// per row pair looks up both nibbles of its byte. Shuffle j must fill bytes
// j and 4 + j alone: its index has bit 7 set in every other byte (the upper
// lane's too), which a byte shuffle reads as "write zero", so the four
// results are disjoint. (A zero-masking shuffle would do the same, but its
// mask form takes three cycles here where the plain shuffle takes one.) The
// nibble split and the bit 7 are one ternary operation per shuffle. The four
// results OR-ed, masked to the low nibbles of dword 0 and the high nibbles of
// dword 1, hold the substituted word split between the dwords.
//
// b ^= F(a + k) is then b ^ rot11(y0) ^ rot11(y1) in both dwords: the 64-bit
// rotations of y by 11 and by 43 each give one dword's rotation in one half
// and the other's in the other, spilling bits across the halves that the
// other rotation puts back, so their XOR is the two 32-bit rotations summed.
//
// The step is written out as instructions because the register choice is its
// speed: the four indices are copies of one shifted sum, and a copy between
// registers 0-15 in the VEX form costs no cycle, where the compiler, short of
// low registers, copied through the EVEX form, which does. The dependent
// path: add 1, shift 1, index 1, the four shuffles one a cycle on the
// shuffle port 4, the masking OR 1, the two rotations side by side 1, the
// three-way XOR 1: ten cycles.
struct TStepConstants {
  __m128i shift;   // 0 in dword 0, 4 in dword 1
  __m128i nibble;  // 0x0F in every byte
  __m128i halves;  // low nibbles of dword 0, high nibbles of dword 1
};

VY_CHAIN_INLINE void Step(const TChainTables& t, const TStepConstants& c, __m128i a, __m128i& b, const uint32_t& k) {
  __m128i sum, s0, s1, s2, s3, r11, r43;
  asm("vpaddd %[k]%{1to4%}, %[a], %[sum]\n\t"
      "vpsrlvd %[shift], %[sum], %[s0]\n\t"
      "vmovdqa %[s0], %[s1]\n\t"
      "vmovdqa %[s0], %[s2]\n\t"
      "vmovdqa %[s0], %[s3]\n\t"
      // index j = (shifted & nibble) | others[j]
      "vpternlogd $0xEA, %[o0], %[nibble], %[s0]\n\t"
      "vpternlogd $0xEA, %[o1], %[nibble], %[s1]\n\t"
      "vpshufb %[s0], %[t0], %[s0]\n\t"
      "vpternlogd $0xEA, %[o2], %[nibble], %[s2]\n\t"
      "vpshufb %[s1], %[t1], %[s1]\n\t"
      "vpternlogd $0xEA, %[o3], %[nibble], %[s3]\n\t"
      "vpshufb %[s2], %[t2], %[s2]\n\t"
      "vpshufb %[s3], %[t3], %[s3]\n\t"
      // s0 | s1 | s2, then (that | s3) & halves
      "vpternlogd $0xFE, %[s2], %[s1], %[s0]\n\t"
      "vpternlogd $0xA8, %[halves], %[s3], %[s0]\n\t"
      "vprolq $11, %[s0], %[r11]\n\t"
      "vprolq $43, %[s0], %[r43]\n\t"
      // b ^ r11 ^ r43
      "vpternlogd $0x96, %[r43], %[r11], %[b]"
      : [b] "+v"(b), [sum] "=&v"(sum), [s0] "=&x"(s0), [s1] "=&x"(s1), [s2] "=&x"(s2), [s3] "=&x"(s3),
        [r11] "=&v"(r11), [r43] "=&v"(r43)
      : [a] "v"(a), [k] "m"(k), [shift] "v"(c.shift), [nibble] "v"(c.nibble), [halves] "v"(c.halves),
        [o0] "v"(t.others[0]), [o1] "v"(t.others[1]), [o2] "v"(t.others[2]), [o3] "v"(t.others[3]),
        [t0] "v"(t.pair[0]), [t1] "v"(t.pair[1]), [t2] "v"(t.pair[2]), [t3] "v"(t.pair[3]));
}

// Eight steps with the subkeys in order, or in reverse; odd steps update b
// from a, even steps a from b.
template <bool Up>
VY_CHAIN_INLINE void EightSteps(const TChainTables& t, const TStepConstants& c, const uint32_t* k, __m128i& a,
                                __m128i& b) {
#pragma GCC unroll 4
  for (int i = 0; i < 8; i += 2) {
    Step(t, c, a, b, k[Up ? i : 7 - i]);
    Step(t, c, b, a, k[Up ? i + 1 : 6 - i]);
  }
}

VY_CHAIN TGost28147Registers RunChain(Gost28147Cycle cycle, const uint8_t (*low)[32], const uint8_t (*high)[32],
                                      const uint32_t* key, TGost28147Registers r) {
  // The loads below are each one instruction at a fixed address: the
  // broadcasts from memory take no shuffle, and the first step waits on
  // little more than the load of its register.
  TChainTables t;
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j)
    t.pair[j] = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low[j])),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(high[j])));
  t.others[0] = _mm_set_epi64x(int64_t(0x8080808080808080u), int64_t(0x8080800080808000u));
  t.others[1] = _mm_set_epi64x(int64_t(0x8080808080808080u), int64_t(0x8080008080800080u));
  t.others[2] = _mm_set_epi64x(int64_t(0x8080808080808080u), int64_t(0x8000808080008080u));
  t.others[3] = _mm_set_epi64x(int64_t(0x8080808080808080u), int64_t(0x0080808000808080u));
  const TStepConstants c = {_mm_set_epi32(0, 0, 4, 0), _mm_set1_epi8(0x0F),
                            _mm_set_epi32(0, 0, int(0xF0F0F0F0u), 0x0F0F0F0F)};
  // The registers in all four dwords (dwords 2 and 3 are looked up as zero);
  // each step adds its key word broadcast from memory.
  const uint32_t* k = key;
  __m128i x = _mm_set1_epi32(int(r.a)), y = _mm_set1_epi32(int(r.b));
  if (cycle == Gost28147Cycle::kEncrypt) {
    for (int pass = 0; pass < 3; ++pass) EightSteps<true>(t, c, k, x, y);
    EightSteps<false>(t, c, k, x, y);
  } else if (cycle == Gost28147Cycle::kDecrypt) {
    EightSteps<true>(t, c, k, x, y);
    for (int pass = 0; pass < 3; ++pass) EightSteps<false>(t, c, k, x, y);
  } else {
    for (int pass = 0; pass < 2; ++pass) EightSteps<true>(t, c, k, x, y);
  }
  return {uint32_t(_mm_cvtsi128_si32(x)), uint32_t(_mm_cvtsi128_si32(y))};
}

}  // namespace

bool Gost28147ShuffleChainAvailable() {
  static const bool available = CpuHas(CpuFeature::kAvx512Vl) && CpuHas(CpuFeature::kAvx512Bw);
  return available;
}

TGost28147Registers Gost28147ShuffleChain(Gost28147Cycle cycle, const uint8_t (*low)[32], const uint8_t (*high)[32],
                                          const uint32_t* k, TGost28147Registers r) {
  return RunChain(cycle, low, high, k, r);
}
#else
bool Gost28147ShuffleChainAvailable() { return false; }
// Never reached: the caller checks Gost28147ShuffleChainAvailable() first.
TGost28147Registers Gost28147ShuffleChain(Gost28147Cycle, const uint8_t (*)[32], const uint8_t (*)[32], const uint32_t*,
                                          TGost28147Registers r) {
  return r;
}
#endif

}  // namespace cryptolib
