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

template <int kLimbs>
void MaskedScanPortable(const uint64_t* row, int count, uint32_t index, uint64_t* out) {
  uint64_t acc[kLimbs] = {};
  for (int j = 0; j < count; ++j) {
    const uint64_t mask = EqualMask(index, static_cast<uint64_t>(j) + 1);
    for (int i = 0; i < kLimbs; ++i) acc[i] |= mask & row[kLimbs * j + i];
  }
  for (int i = 0; i < kLimbs; ++i) out[i] = acc[i];
}

#if defined(__x86_64__)
// Each entry compared with the index in all four 64-bit lanes at once
// (VPCMPEQQ), its 256-bit lanes masked and ORed in (unaligned loads, which
// cost nothing more on aligned rows).
template <int kLimbs>
__attribute__((target("avx2"))) void MaskedScanAvx2(const uint64_t* row, int count, uint32_t index, uint64_t* out) {
  static_assert(kLimbs % 4 == 0);
  constexpr int kLanes = kLimbs / 4;
  const __m256i wanted = _mm256_set1_epi64x(index);
  const __m256i step = _mm256_set1_epi64x(1);
  __m256i position = step;
  // The lane loops unrolled, so that the accumulators stay in registers.
  __m256i acc[kLanes];
#pragma GCC unroll 4
  for (int l = 0; l < kLanes; ++l) acc[l] = _mm256_setzero_si256();
  const auto* entries = reinterpret_cast<const __m256i*>(row);
  for (int j = 0; j < count; ++j) {
    const __m256i mask = _mm256_cmpeq_epi64(position, wanted);
#pragma GCC unroll 4
    for (int l = 0; l < kLanes; ++l)
      acc[l] = _mm256_or_si256(acc[l], _mm256_and_si256(mask, _mm256_loadu_si256(entries + kLanes * j + l)));
    position = _mm256_add_epi64(position, step);
  }
#pragma GCC unroll 4
  for (int l = 0; l < kLanes; ++l) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * l), acc[l]);
}
#endif

// False where the processor has no AVX2 or the portable code is forced.
template <int kLimbs>
bool MaskedScanVector(const uint64_t* row, int count, uint32_t index, uint64_t* out) {
#if defined(__x86_64__)
  static const bool avx2 = CpuHas(CpuFeature::kAvx2);
  if (avx2) {
    MaskedScanAvx2<kLimbs>(row, count, index, out);
    return true;
  }
#endif
  (void)row, (void)count, (void)index, (void)out;
  return false;
}

// The vector scan where the processor has it, the portable one otherwise.
template <int kLimbs>
void MaskedScan(const uint64_t* row, int count, uint32_t index, uint64_t* out) {
  if (!MaskedScanVector<kLimbs>(row, count, index, out)) MaskedScanPortable<kLimbs>(row, count, index, out);
}

}  // namespace

void ScanCombRow(const uint64_t* row, int count, uint32_t index, uint64_t* out) {
  MaskedScan<kCombEntryLimbs>(row, count, index, out);
}
void ScanCombRowPortable(const uint64_t* row, int count, uint32_t index, uint64_t* out) {
  MaskedScanPortable<kCombEntryLimbs>(row, count, index, out);
}
bool ScanCombRowAvx2(const uint64_t* row, int count, uint32_t index, uint64_t* out) {
  return MaskedScanVector<kCombEntryLimbs>(row, count, index, out);
}

void ScanJacobianRow(const uint64_t* row, int count, uint32_t index, uint64_t* out) {
  MaskedScan<kJacobianEntryLimbs>(row, count, index, out);
}
void ScanJacobianRowPortable(const uint64_t* row, int count, uint32_t index, uint64_t* out) {
  MaskedScanPortable<kJacobianEntryLimbs>(row, count, index, out);
}
bool ScanJacobianRowAvx2(const uint64_t* row, int count, uint32_t index, uint64_t* out) {
  return MaskedScanVector<kJacobianEntryLimbs>(row, count, index, out);
}

}  // namespace cryptolib::pcurve
