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

// An entry's first eight limbs in one 512-bit lane, the four left of a
// 12-limb entry in a 256-bit one, each merged into its accumulator under a
// mask register that is all ones for the wanted entry only: one load and
// one masked move a lane, where the AVX2 scan spends a compare, an AND and
// an OR. The mask is made from the index by scalar arithmetic (no branch),
// and every entry is loaded whole into a register before the masked move:
// a masked load would skip the memory of the entries it does not take.
template <int kLimbs>
__attribute__((target("avx512f,avx512vl"))) void MaskedScanAvx512(const uint64_t* row, int count, uint32_t index,
                                                                   uint64_t* out) {
  static_assert(kLimbs == 8 || kLimbs == 12);
  const __m512i wanted = _mm512_set1_epi64(index);
  const __m512i step = _mm512_set1_epi64(1);
  __m512i position = step;
  __m512i low = _mm512_setzero_si512();
  __m256i high = _mm256_setzero_si256();
#pragma GCC unroll 4
  for (int j = 0; j < count; ++j) {
    const __mmask8 take = _mm512_cmpeq_epi64_mask(position, wanted);
    position = _mm512_add_epi64(position, step);
    const uint64_t* entry = row + kLimbs * j;
    __m512i lowEntry = _mm512_loadu_si512(entry);
    // Kept in a register: the compiler may not fold the load into the move.
    __asm__("" : "+v"(lowEntry));
    low = _mm512_mask_mov_epi64(low, take, lowEntry);
    if constexpr (kLimbs == 12) {
      __m256i highEntry = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(entry + 8));
      __asm__("" : "+v"(highEntry));
      high = _mm256_mask_mov_epi64(high, take, highEntry);
    }
  }
  _mm512_storeu_si512(out, low);
  if constexpr (kLimbs == 12) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), high);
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

// False where the processor has no AVX-512 (F and VL) or the portable code
// is forced.
template <int kLimbs>
bool MaskedScanWide(const uint64_t* row, int count, uint32_t index, uint64_t* out) {
#if defined(__x86_64__)
  static const bool avx512 = CpuHas(CpuFeature::kAvx512Vl);
  if (avx512) {
    MaskedScanAvx512<kLimbs>(row, count, index, out);
    return true;
  }
#endif
  (void)row, (void)count, (void)index, (void)out;
  return false;
}

// The widest vector scan the processor has, the portable one otherwise.
template <int kLimbs>
void MaskedScan(const uint64_t* row, int count, uint32_t index, uint64_t* out) {
  if (MaskedScanWide<kLimbs>(row, count, index, out)) return;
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
bool ScanCombRowAvx512(const uint64_t* row, int count, uint32_t index, uint64_t* out) {
  return MaskedScanWide<kCombEntryLimbs>(row, count, index, out);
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
bool ScanJacobianRowAvx512(const uint64_t* row, int count, uint32_t index, uint64_t* out) {
  return MaskedScanWide<kJacobianEntryLimbs>(row, count, index, out);
}

}  // namespace cryptolib::pcurve
