#include "cryptolib/sym/gost28147/gost28147_nibble_chain.h"

#include "cryptolib/common/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include "cryptolib/sym/gost28147/gost28147_nibble_form.h"
#define VY_GOST_NIBBLE_CHAIN 1
#endif

namespace cryptolib {
#ifdef VY_GOST_NIBBLE_CHAIN
namespace {

#define VY_NIBBLE __attribute__((target("avx2")))
#define VY_NIBBLE_ENTRY __attribute__((target("avx2"), flatten))

// The rows of the permute table, one 16-byte shuffle table each, and the
// constants of a step. Eleven registers with the two working ones.
struct TNibbleTables {
  __m128i row[8];
  __m128i nibbles;  // 0x0F in every byte
  __m128i odd;      // bit 7 in bytes 1, 3, 5, ...: the byte blend's choice of its second source
};

// The steps as the nibble-form cycles take them (gost28147_nibble_form.h).
struct TNibbleForm {
  using Tables = TNibbleTables;

  VY_NIBBLE static inline TNibbleTables LoadTables(const uint8_t table[128]) {
    TNibbleTables t;
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) t.row[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * i));
    t.nibbles = _mm_set1_epi8(0x0F);
    t.odd = _mm_set1_epi16(int16_t(0x8000));
    return t;
  }

  // A word in the nibble form and back, in vector registers (the scalar bit
  // deposit and extract are slow on some AVX2 processors). Spread doubles
  // each byte into a 16-bit lane and keeps its low nibble in the low byte,
  // its high nibble in the high one; Gather joins each lane's two nibbles
  // into its low byte and packs the four bytes.
  VY_NIBBLE static inline __m128i Spread(uint32_t w) {
    const __m128i doubled = _mm_shuffle_epi8(_mm_cvtsi32_si128(int(w)),
                                             _mm_setr_epi8(0, 0, 1, 1, 2, 2, 3, 3, -1, -1, -1, -1, -1, -1, -1, -1));
    return _mm_or_si128(_mm_and_si128(doubled, _mm_set1_epi16(0x000F)),
                        _mm_and_si128(_mm_srli_epi16(doubled, 4), _mm_set1_epi16(0x0F00)));
  }
  VY_NIBBLE static inline uint32_t Gather(__m128i v) {
    const __m128i joined = _mm_or_si128(v, _mm_srli_epi16(v, 4));
    return uint32_t(_mm_cvtsi128_si32(
        _mm_shuffle_epi8(joined, _mm_setr_epi8(0, 2, 4, 6, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1))));
  }

  // The key words in the nibble form with the high halves all ones.
  VY_NIBBLE static inline void LoadKeys(const uint32_t key[8], __m128i k[8]) {
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) k[j] = _mm_or_si128(Spread(key[j]), _mm_set1_epi8(int8_t(0xF0)));
  }

  // b ^= F(a + k). Byte i of the substituted word comes from the shuffle over
  // row i: a byte blend takes the odd bytes, a 16-bit blend the odd byte
  // pairs and a 32-bit blend bytes 4-7 (2 % faster on a Zen 3 core than byte
  // blends throughout, and two mask registers fewer). Every byte of the
  // upper half runs the same steps on what the upper half holds and is never
  // read out.
  VY_NIBBLE static inline void Step(const TNibbleTables& t, __m128i a, __m128i& b, __m128i k) {
    const __m128i index = _mm_and_si128(_mm_add_epi64(a, k), t.nibbles);
    __m128i looked[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) looked[i] = _mm_shuffle_epi8(t.row[i], index);
    __m128i pairs[4];
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) pairs[j] = _mm_blendv_epi8(looked[2 * j], looked[2 * j + 1], t.odd);
    const __m128i substituted =
        _mm_blend_epi32(_mm_blend_epi16(pairs[0], pairs[1], 0xAA), _mm_blend_epi16(pairs[2], pairs[3], 0xAA), 0x2);
    b = _mm_xor_si128(b, _mm_or_si128(_mm_slli_epi64(substituted, 19), _mm_srli_epi64(substituted, 45)));
  }
};

namespace form = gost28147_nibble_form;

}  // namespace

bool Gost28147NibbleChainAvailable() {
  static const bool available = CpuHas(CpuFeature::kAvx2);
  return available;
}

VY_NIBBLE_ENTRY TGost28147Registers Gost28147NibbleChain(Gost28147Cycle cycle, const uint8_t table[128],
                                                         const uint32_t* k, TGost28147Registers r) {
  return form::RunCycle<TNibbleForm>(cycle, table, k, r);
}

VY_NIBBLE_ENTRY TGost28147Registers Gost28147NibbleMacBlocks(const uint8_t table[128], const uint32_t* k,
                                                             TGost28147Registers r, const uint8_t* blocks,
                                                             size_t count) {
  return form::RunMacBlocks<TNibbleForm>(table, k, r, blocks, count);
}

VY_NIBBLE_ENTRY void Gost28147NibbleChainedEncrypt(Gost28147ChainedMode mode, const uint8_t table[128],
                                                   const uint32_t* k, uint8_t chain[8], const uint8_t* in, uint8_t* out,
                                                   size_t count) {
  form::RunChainedEncrypt<TNibbleForm>(mode, table, k, chain, in, out, count);
}
#else
bool Gost28147NibbleChainAvailable() { return false; }
// Never reached: the caller checks Gost28147NibbleChainAvailable() first.
TGost28147Registers Gost28147NibbleChain(Gost28147Cycle, const uint8_t*, const uint32_t*, TGost28147Registers r) {
  return r;
}
TGost28147Registers Gost28147NibbleMacBlocks(const uint8_t*, const uint32_t*, TGost28147Registers r, const uint8_t*,
                                             size_t) {
  return r;
}
void Gost28147NibbleChainedEncrypt(Gost28147ChainedMode, const uint8_t*, const uint32_t*, uint8_t*, const uint8_t*,
                                   uint8_t*, size_t) {}
#endif

}  // namespace cryptolib
