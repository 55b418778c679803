#include "cryptolib/sym/gost28147/gost28147_nibble_chain.h"

#include "cryptolib/common/byte_order.h"
#include "cryptolib/common/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define VY_GOST_NIBBLE_CHAIN 1
#endif

namespace cryptolib {
#ifdef VY_GOST_NIBBLE_CHAIN
namespace {

#define VY_NIBBLE __attribute__((target("avx2")))
#define VY_NIBBLE_INLINE __attribute__((target("avx2"), always_inline)) inline

// The rows of the permute table, one 16-byte shuffle table each, and the
// blend masks: odd picks bytes 1, 3, 5, 7, pairs bytes 2, 3, 6, 7, upper
// bytes 4-7 (bit 7 of a mask byte picks the second source). Fourteen
// registers with the two working ones; the compiler reloads what does not
// fit from the stack, at fixed addresses.
struct TNibbleTables {
  __m128i row[8];
  __m128i nibbles;  // 0x0F in every byte
  __m128i odd, pairs, upper;
};

VY_NIBBLE_INLINE TNibbleTables LoadTables(const uint8_t table[128]) {
  TNibbleTables t;
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) t.row[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * i));
  t.nibbles = _mm_set1_epi8(0x0F);
  t.odd = _mm_set1_epi16(int16_t(0x8000));
  t.pairs = _mm_set1_epi32(int32_t(0x80800000u));
  t.upper = _mm_set1_epi64x(int64_t(0x8080808000000000u));
  return t;
}

// A word in the nibble form and back, in vector registers (the scalar bit
// deposit and extract are slow on some AVX2 processors). Spread doubles each
// byte into a 16-bit lane and keeps its low nibble in the low byte, its high
// nibble in the high one; Gather joins each lane's two nibbles into its low
// byte and packs the four bytes.
VY_NIBBLE_INLINE __m128i Spread(uint32_t w) {
  const __m128i doubled = _mm_shuffle_epi8(_mm_cvtsi32_si128(int(w)),
                                           _mm_setr_epi8(0, 0, 1, 1, 2, 2, 3, 3, -1, -1, -1, -1, -1, -1, -1, -1));
  return _mm_or_si128(_mm_and_si128(doubled, _mm_set1_epi16(0x000F)),
                      _mm_and_si128(_mm_srli_epi16(doubled, 4), _mm_set1_epi16(0x0F00)));
}
VY_NIBBLE_INLINE uint32_t Gather(__m128i v) {
  const __m128i joined = _mm_or_si128(v, _mm_srli_epi16(v, 4));
  return uint32_t(_mm_cvtsi128_si32(
      _mm_shuffle_epi8(joined, _mm_setr_epi8(0, 2, 4, 6, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1))));
}

// The key words in the nibble form with the high halves all ones.
VY_NIBBLE_INLINE void LoadKeys(const uint32_t key[8], __m128i k[8]) {
#pragma GCC unroll 8
  for (int j = 0; j < 8; ++j) k[j] = _mm_or_si128(Spread(key[j]), _mm_set1_epi8(int8_t(0xF0)));
}

// b ^= F(a + k). Every byte of the upper half runs the same steps on what
// the upper half holds and is never read out.
VY_NIBBLE_INLINE void Step(const TNibbleTables& t, __m128i a, __m128i& b, __m128i k) {
  const __m128i index = _mm_and_si128(_mm_add_epi64(a, k), t.nibbles);
  __m128i looked[8];
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) looked[i] = _mm_shuffle_epi8(t.row[i], index);
  const __m128i low = _mm_blendv_epi8(_mm_blendv_epi8(looked[0], looked[1], t.odd),
                                      _mm_blendv_epi8(looked[2], looked[3], t.odd), t.pairs);
  const __m128i high = _mm_blendv_epi8(_mm_blendv_epi8(looked[4], looked[5], t.odd),
                                       _mm_blendv_epi8(looked[6], looked[7], t.odd), t.pairs);
  const __m128i substituted = _mm_blendv_epi8(low, high, t.upper);
  b = _mm_xor_si128(b, _mm_or_si128(_mm_slli_epi64(substituted, 19), _mm_srli_epi64(substituted, 45)));
}

// Eight steps with the subkeys in order, or in reverse; odd steps update b
// from a, even steps a from b.
template <bool Up>
VY_NIBBLE_INLINE void EightSteps(const TNibbleTables& t, const __m128i* k, __m128i& a, __m128i& b) {
#pragma GCC unroll 4
  for (int i = 0; i < 8; i += 2) {
    Step(t, a, b, k[Up ? i : 7 - i]);
    Step(t, b, a, k[Up ? i + 1 : 6 - i]);
  }
}

VY_NIBBLE_INLINE void Encipher(const TNibbleTables& t, const __m128i* k, __m128i& a, __m128i& b) {
#pragma GCC unroll 3
  for (int pass = 0; pass < 3; ++pass) EightSteps<true>(t, k, a, b);
  EightSteps<false>(t, k, a, b);
}
VY_NIBBLE_INLINE void Decipher(const TNibbleTables& t, const __m128i* k, __m128i& a, __m128i& b) {
  EightSteps<true>(t, k, a, b);
#pragma GCC unroll 3
  for (int pass = 0; pass < 3; ++pass) EightSteps<false>(t, k, a, b);
}
VY_NIBBLE_INLINE void MacCycle(const TNibbleTables& t, const __m128i* k, __m128i& a, __m128i& b) {
#pragma GCC unroll 2
  for (int pass = 0; pass < 2; ++pass) EightSteps<true>(t, k, a, b);
}

VY_NIBBLE TGost28147Registers RunChain(Gost28147Cycle cycle, const uint8_t table[128], const uint32_t* key,
                                       TGost28147Registers r) {
  const TNibbleTables t = LoadTables(table);
  __m128i k[8];
  LoadKeys(key, k);
  __m128i x = Spread(r.a), y = Spread(r.b);
  if (cycle == Gost28147Cycle::kEncrypt) Encipher(t, k, x, y);
  else if (cycle == Gost28147Cycle::kDecrypt) Decipher(t, k, x, y);
  else MacCycle(t, k, x, y);
  return {Gather(x), Gather(y)};
}

VY_NIBBLE TGost28147Registers RunMacBlocks(const uint8_t table[128], const uint32_t* key, TGost28147Registers r,
                                           const uint8_t* blocks, size_t count) {
  const TNibbleTables t = LoadTables(table);
  __m128i k[8];
  LoadKeys(key, k);
  __m128i x = Spread(r.a), y = Spread(r.b);
  for (size_t n = 0; n < count; ++n, blocks += 8) {
    // The nibble form is linear in XOR: the block joins the registers in it.
    x = _mm_xor_si128(x, Spread(bytes::LoadLe32(blocks)));
    y = _mm_xor_si128(y, Spread(bytes::LoadLe32(blocks + 4)));
    MacCycle(t, k, x, y);
  }
  return {Gather(x), Gather(y)};
}

// As the permute chain's: each output block is b || a, and the next input
// is taken from it in the nibble form.
VY_NIBBLE void RunChainedEncrypt(Gost28147ChainedMode mode, const uint8_t table[128], const uint32_t* key,
                                 uint8_t chain[8], const uint8_t* in, uint8_t* out, size_t count) {
  const TNibbleTables t = LoadTables(table);
  __m128i k[8];
  LoadKeys(key, k);
  __m128i last1 = Spread(bytes::LoadLe32(chain)), last2 = Spread(bytes::LoadLe32(chain + 4));
  for (size_t n = 0; n < count; ++n, in += 8, out += 8) {
    const __m128i plain1 = Spread(bytes::LoadLe32(in)), plain2 = Spread(bytes::LoadLe32(in + 4));
    if (mode == Gost28147ChainedMode::kCbc) {
      __m128i a = _mm_xor_si128(last1, plain1), b = _mm_xor_si128(last2, plain2);
      Encipher(t, k, a, b);
      last1 = b;
      last2 = a;
    } else {
      __m128i a = last1, b = last2;
      Encipher(t, k, a, b);
      last1 = _mm_xor_si128(b, plain1);
      last2 = _mm_xor_si128(a, plain2);
    }
    bytes::StoreLe32(out, Gather(last1));
    bytes::StoreLe32(out + 4, Gather(last2));
  }
  bytes::StoreLe32(chain, Gather(last1));
  bytes::StoreLe32(chain + 4, Gather(last2));
}

}  // namespace

bool Gost28147NibbleChainAvailable() {
  static const bool available = CpuHas(CpuFeature::kAvx2);
  return available;
}

TGost28147Registers Gost28147NibbleChain(Gost28147Cycle cycle, const uint8_t table[128], const uint32_t* k,
                                         TGost28147Registers r) {
  return RunChain(cycle, table, k, r);
}

TGost28147Registers Gost28147NibbleMacBlocks(const uint8_t table[128], const uint32_t* k, TGost28147Registers r,
                                             const uint8_t* blocks, size_t count) {
  return RunMacBlocks(table, k, r, blocks, count);
}

void Gost28147NibbleChainedEncrypt(Gost28147ChainedMode mode, const uint8_t table[128], const uint32_t* k,
                                   uint8_t chain[8], const uint8_t* in, uint8_t* out, size_t count) {
  RunChainedEncrypt(mode, table, k, chain, in, out, count);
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
