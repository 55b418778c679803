#include "cryptolib/ec/pcurve/comb_row_scan.h"

#include "cryptolib/common/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace cryptolib::pcurve {

namespace {

// All ones when a equals b, by arithmetic on the difference.
inline uint64_t EqualMask(uint64_t a, uint64_t b) {
  const uint64_t d = a ^ b;
  return uint64_t(0) - (((d | (uint64_t(0) - d)) >> 63) ^ 1);
}

#if defined(__x86_64__)
// Each entry compared with the index in all four 64-bit lanes at once
// (VPCMPEQQ), its two halves masked and ORed in.
__attribute__((target("avx2"))) void Avx2Scan(const uint64_t* row, int count, uint32_t index, uint64_t* out) {
  const __m256i wanted = _mm256_set1_epi64x(index);
  const __m256i step = _mm256_set1_epi64x(1);
  __m256i position = step;
  __m256i low = _mm256_setzero_si256(), high = _mm256_setzero_si256();
  const auto* entries = reinterpret_cast<const __m256i*>(row);
  for (int j = 0; j < count; ++j) {
    const __m256i mask = _mm256_cmpeq_epi64(position, wanted);
    low = _mm256_or_si256(low, _mm256_and_si256(mask, _mm256_load_si256(entries + 2 * j)));
    high = _mm256_or_si256(high, _mm256_and_si256(mask, _mm256_load_si256(entries + 2 * j + 1)));
    position = _mm256_add_epi64(position, step);
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), low);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4), high);
}
#endif

}  // namespace

void ScanCombRowPortable(const uint64_t* row, int count, uint32_t index, uint64_t* out) {
  uint64_t acc[kCombEntryLimbs] = {};
  for (int j = 0; j < count; ++j) {
    const uint64_t mask = EqualMask(index, static_cast<uint64_t>(j) + 1);
    for (int i = 0; i < kCombEntryLimbs; ++i) acc[i] |= mask & row[kCombEntryLimbs * j + i];
  }
  for (int i = 0; i < kCombEntryLimbs; ++i) out[i] = acc[i];
}

bool ScanCombRowAvx2(const uint64_t* row, int count, uint32_t index, uint64_t* out) {
#if defined(__x86_64__)
  static const bool avx2 = CpuHas(CpuFeature::kAvx2);
  if (avx2) {
    Avx2Scan(row, count, index, out);
    return true;
  }
#endif
  (void)row, (void)count, (void)index, (void)out;
  return false;
}

void ScanCombRow(const uint64_t* row, int count, uint32_t index, uint64_t* out) {
  if (!ScanCombRowAvx2(row, count, index, out)) ScanCombRowPortable(row, count, index, out);
}

}  // namespace cryptolib::pcurve
