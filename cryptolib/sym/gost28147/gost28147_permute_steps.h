// The steps of the byte-permute form of GOST 28147-89 (see
// gost28147_permute_chain.h for the form), inline for the code that keeps
// its blocks in that form across many cycles: the one-block chain and the
// DSTU 4145 generator's chain, which run them through the nibble-form cycles
// (gost28147_nibble_form.h). x86-64 only; every function is compiled for
// AVX-512 F, VL, BW and VBMI and BMI2, so callers check
// Gost28147PermuteChainAvailable() first.
#pragma once

//
// GCC 12's AVX-512 headers start some intrinsics (widening, lane moves,
// two-table permutes) from a vector left undefined on purpose, which its
// uninitialized-use warnings report once they are inlined: the files that
// include this header turn those two warnings off for themselves.
#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>

#define VY_GOST_PERMUTE __attribute__((target("avx512f,avx512vl,avx512bw,avx512vbmi,bmi2")))
#define VY_GOST_PERMUTE_INLINE \
  __attribute__((target("avx512f,avx512vl,avx512bw,avx512vbmi,bmi2"), always_inline)) inline
// An entry point that runs the nibble-form cycles over TPermuteForm.
#define VY_GOST_PERMUTE_ENTRY __attribute__((target("avx512f,avx512vl,avx512bw,avx512vbmi,bmi2"), flatten))

namespace cryptolib::gost28147_permute {

constexpr uint64_t kLowNibbles = 0x0F0F0F0F0F0F0F0Full;

// The permute table in two registers and the index constants.
struct TTables {
  __m512i low;        // entries 0-63 (rows 0-3)
  __m512i high;       // entries 64-127 (rows 4-7)
  __m128i nibbles;    // 0x0F in every byte
  __m128i positions;  // 16 i in byte i
};

VY_GOST_PERMUTE_INLINE TTables LoadTables(const uint8_t table[128]) {
  return {_mm512_loadu_si512(table), _mm512_loadu_si512(table + 64), _mm_set1_epi64x(int64_t(kLowNibbles)),
          _mm_set1_epi64x(0x7060504030201000)};
}

// A word in the nibble form (nibble i in the low half of byte i) and back.
VY_GOST_PERMUTE_INLINE __m128i Spread(uint32_t w) { return _mm_cvtsi64_si128(int64_t(_pdep_u64(w, kLowNibbles))); }
VY_GOST_PERMUTE_INLINE uint32_t Gather(__m128i v) {
  return uint32_t(_pext_u64(uint64_t(_mm_cvtsi128_si64(v)), kLowNibbles));
}

// The key words in the nibble form with the high halves all ones, each in
// its own register: word j widened to lane j, nibble i picked into byte i
// (the 8-bit window of the lane at bit 4 i), the high halves set.
VY_GOST_PERMUTE_INLINE void LoadKeys(const uint32_t key[8], __m128i k[8]) {
  const __m512i widened = _mm512_cvtepu32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(key)));
  const __m512i windows = _mm512_multishift_epi64_epi8(_mm512_set1_epi64(0x1C1814100C080400), widened);
  const __m512i keys = _mm512_ternarylogic_epi64(windows, _mm512_set1_epi64(int64_t(kLowNibbles)),
                                                 _mm512_set1_epi64(int64_t(~kLowNibbles)), 0xEA);
#pragma GCC unroll 8
  for (int j = 0; j < 8; ++j) k[j] = _mm512_castsi512_si128(_mm512_permutexvar_epi64(_mm512_set1_epi64(j), keys));
}

// b ^= F(a + k). The permute reads 64-byte tables, so it runs on the full
// registers; the index's upper bytes are whatever the register holds and
// their results go unread.
VY_GOST_PERMUTE_INLINE void Step(const TTables& t, __m128i a, __m128i& b, __m128i k) {
  const __m128i sum = _mm_add_epi64(a, k);
  const __m128i index = _mm_ternarylogic_epi64(sum, t.nibbles, t.positions, 0xEA);  // (sum & nibbles) | positions
  const __m512i looked = _mm512_permutex2var_epi8(t.low, _mm512_castsi128_si512(index), t.high);
  b = _mm_xor_si128(b, _mm_rol_epi64(_mm512_castsi512_si128(looked), 19));
}

// The steps as the nibble-form cycles take them (gost28147_nibble_form.h):
// compiled for the permute chain's sets, not forced inline.
struct TPermuteForm {
  using Tables = TTables;
  VY_GOST_PERMUTE static inline TTables LoadTables(const uint8_t table[128]) {
    return gost28147_permute::LoadTables(table);
  }
  VY_GOST_PERMUTE static inline void LoadKeys(const uint32_t key[8], __m128i k[8]) {
    gost28147_permute::LoadKeys(key, k);
  }
  VY_GOST_PERMUTE static inline __m128i Spread(uint32_t w) { return gost28147_permute::Spread(w); }
  VY_GOST_PERMUTE static inline uint32_t Gather(__m128i v) { return gost28147_permute::Gather(v); }
  VY_GOST_PERMUTE static inline void Step(const TTables& t, __m128i a, __m128i& b, __m128i k) {
    gost28147_permute::Step(t, a, b, k);
  }
};

}  // namespace cryptolib::gost28147_permute

#endif
