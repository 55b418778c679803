#include "cryptolib/rings/exp/limb_scan_avx2.h"

#include "cryptolib/common/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace cryptolib::limbs {

bool ScanAvx2Usable() {
  static const bool usable = kScanAvx2Built && CpuHas(CpuFeature::kAvx2);
  return usable;
}

#if defined(__x86_64__)
namespace {

// Limbs first ... first + 4 kLanes - 1 of the entry at `index`: kLanes
// accumulators stay in registers while every entry's lanes stream past,
// masked by comparing the entry's number with the index in all four 64-bit
// lanes (VPCMPEQQ).
template <int kLanes>
__attribute__((target("avx2"))) inline void ScanLanes(uint64_t* out, const uint64_t* table, int32_t entries,
                                                      int32_t limbs, int32_t first, uint64_t index) {
  const __m256i wanted = _mm256_set1_epi64x(static_cast<long long>(index));
  const __m256i step = _mm256_set1_epi64x(1);
  __m256i position = _mm256_setzero_si256();
  __m256i acc[kLanes];
#pragma GCC unroll 8
  for (int l = 0; l < kLanes; ++l) acc[l] = _mm256_setzero_si256();
  const uint64_t* entry = table + first;
  for (int32_t j = 0; j < entries; ++j, entry += limbs) {
    const __m256i mask = _mm256_cmpeq_epi64(position, wanted);
#pragma GCC unroll 8
    for (int l = 0; l < kLanes; ++l) {
      const __m256i lane = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(entry + 4 * l));
      acc[l] = _mm256_or_si256(acc[l], _mm256_and_si256(mask, lane));
    }
    position = _mm256_add_epi64(position, step);
  }
#pragma GCC unroll 8
  for (int l = 0; l < kLanes; ++l) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + first + 4 * l), acc[l]);
}

}  // namespace

// The limbs in passes of 32 (eight accumulators, half the vector registers),
// then of 16, 8 and 4 for the rest: each pass reads its columns of every
// entry, so the table is read once in all.
__attribute__((target("avx2"))) void ScanTableAvx2(uint64_t* out, const uint64_t* table, int32_t entries,
                                                   int32_t limbs, uint64_t index) {
  int32_t first = 0;
  for (; first + 32 <= limbs; first += 32) ScanLanes<8>(out, table, entries, limbs, first, index);
  if (limbs - first >= 16) {
    ScanLanes<4>(out, table, entries, limbs, first, index);
    first += 16;
  }
  if (limbs - first >= 8) {
    ScanLanes<2>(out, table, entries, limbs, first, index);
    first += 8;
  }
  if (limbs - first >= 4) ScanLanes<1>(out, table, entries, limbs, first, index);
}
#else
void ScanTableAvx2(uint64_t*, const uint64_t*, int32_t, int32_t, uint64_t) {}
#endif

}  // namespace cryptolib::limbs
