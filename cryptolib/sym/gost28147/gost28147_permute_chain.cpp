#include "cryptolib/sym/gost28147/gost28147_permute_chain.h"

#include "cryptolib/common/cpu_features.h"

#if defined(__x86_64__)
// GCC 12's AVX-512 headers start some intrinsics (widening, lane moves,
// two-table permutes) from a vector left undefined on purpose, which the
// uninitialized-use warnings report once they are inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#define VY_GOST_PERMUTE_CHAIN 1
#endif

namespace cryptolib {

void Gost28147BuildPermuteTable(const uint8_t cells[128], uint8_t table[128]) {
  for (int i = 0; i < 128; ++i) table[i] = static_cast<uint8_t>((cells[i] & 1) | (cells[i] >> 1) << 5);
}

#ifdef VY_GOST_PERMUTE_CHAIN
namespace {

#define VY_PERMUTE __attribute__((target("avx512f,avx512vl,avx512bw,avx512vbmi,bmi2")))
#define VY_PERMUTE_INLINE __attribute__((target("avx512f,avx512vl,avx512bw,avx512vbmi,bmi2"), always_inline)) inline

constexpr uint64_t kLowNibbles = 0x0F0F0F0F0F0F0F0Full;

struct TPermuteTables {
  __m512i low;        // entries 0-63 (rows 0-3)
  __m512i high;       // entries 64-127 (rows 4-7)
  __m128i nibbles;    // 0x0F in every byte
  __m128i positions;  // 16 i in byte i
};

// b ^= F(a + k) with k in the nibble form (high halves all ones). The
// permute reads 64-byte tables, so it runs on the full registers; the
// index's upper bytes are whatever the register holds and their results go
// unread.
VY_PERMUTE_INLINE void Step(const TPermuteTables& t, __m128i a, __m128i& b, __m128i k) {
  const __m128i sum = _mm_add_epi64(a, k);
  const __m128i index = _mm_ternarylogic_epi64(sum, t.nibbles, t.positions, 0xEA);  // (sum & nibbles) | positions
  const __m512i looked = _mm512_permutex2var_epi8(t.low, _mm512_castsi128_si512(index), t.high);
  b = _mm_xor_si128(b, _mm_rol_epi64(_mm512_castsi512_si128(looked), 19));
}

// Eight steps with the subkeys in order, or in reverse; odd steps update b
// from a, even steps a from b.
template <bool Up>
VY_PERMUTE_INLINE void EightSteps(const TPermuteTables& t, const __m128i* k, __m128i& a, __m128i& b) {
#pragma GCC unroll 4
  for (int i = 0; i < 8; i += 2) {
    Step(t, a, b, k[Up ? i : 7 - i]);
    Step(t, b, a, k[Up ? i + 1 : 6 - i]);
  }
}

VY_PERMUTE_INLINE __m128i Spread(uint32_t w) { return _mm_cvtsi64_si128(int64_t(_pdep_u64(w, kLowNibbles))); }
VY_PERMUTE_INLINE uint32_t Gather(__m128i v) { return uint32_t(_pext_u64(uint64_t(_mm_cvtsi128_si64(v)), kLowNibbles)); }

VY_PERMUTE TGost28147Registers RunChain(Gost28147Cycle cycle, const uint8_t table[128], const uint32_t* key,
                                        TGost28147Registers r) {
  TPermuteTables t;
  t.low = _mm512_loadu_si512(table);
  t.high = _mm512_loadu_si512(table + 64);
  t.nibbles = _mm_set1_epi64x(int64_t(kLowNibbles));
  t.positions = _mm_set1_epi64x(0x7060504030201000);
  // The key words in the nibble form, each in its own register: word j
  // widened to lane j, nibble i picked into byte i (a window of the lane
  // starting at bit 4 i), the high halves set.
  const __m512i widened = _mm512_cvtepu32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(key)));
  const __m512i windows = _mm512_multishift_epi64_epi8(_mm512_set1_epi64(0x1C1814100C080400), widened);
  const __m512i keys = _mm512_ternarylogic_epi64(windows, _mm512_set1_epi64(int64_t(kLowNibbles)),
                                                 _mm512_set1_epi64(int64_t(~kLowNibbles)), 0xEA);
  __m128i k[8];
#pragma GCC unroll 8
  for (int j = 0; j < 8; ++j) k[j] = _mm512_castsi512_si128(_mm512_permutexvar_epi64(_mm512_set1_epi64(j), keys));

  __m128i x = Spread(r.a), y = Spread(r.b);
  if (cycle == Gost28147Cycle::kEncrypt) {
    for (int pass = 0; pass < 3; ++pass) EightSteps<true>(t, k, x, y);
    EightSteps<false>(t, k, x, y);
  } else if (cycle == Gost28147Cycle::kDecrypt) {
    EightSteps<true>(t, k, x, y);
    for (int pass = 0; pass < 3; ++pass) EightSteps<false>(t, k, x, y);
  } else {
    for (int pass = 0; pass < 2; ++pass) EightSteps<true>(t, k, x, y);
  }
  return {Gather(x), Gather(y)};
}

}  // namespace

bool Gost28147PermuteChainAvailable() {
  static const bool available = CpuHas(CpuFeature::kAvx512Vbmi) && CpuHas(CpuFeature::kAvx512Vl) &&
                                CpuHas(CpuFeature::kAvx512Bw) && CpuHas(CpuFeature::kBmi2);
  return available;
}

TGost28147Registers Gost28147PermuteChain(Gost28147Cycle cycle, const uint8_t table[128], const uint32_t* k,
                                          TGost28147Registers r) {
  return RunChain(cycle, table, k, r);
}
#else
bool Gost28147PermuteChainAvailable() { return false; }
// Never reached: the caller checks Gost28147PermuteChainAvailable() first.
TGost28147Registers Gost28147PermuteChain(Gost28147Cycle, const uint8_t*, const uint32_t*, TGost28147Registers r) {
  return r;
}
#endif

}  // namespace cryptolib
