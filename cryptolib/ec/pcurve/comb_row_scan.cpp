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

// An entry's limbs in 512-bit lanes (the last one partial where the entry
// is not a multiple of eight limbs; the four left of a 20-limb entry in a
// 256-bit lane), each merged into its accumulator under a mask register
// that is all ones for the wanted entry only: one load and one masked move
// a lane, where the AVX2 scan spends a compare, an AND and an OR. The mask
// comes from a vector compare of the running position with the index (no
// branch), and every entry is loaded whole into registers before the
// masked moves: a load masked by it would skip the memory of the entries it
// does not take. A partial lane's load is masked by the entry's length
// alone, the same for every entry, so as not to read past the row.
template <int kLimbs>
__attribute__((target("avx512f,avx512vl"))) void MaskedScanAvx512(const uint64_t* row, int count, uint32_t index,
                                                                   uint64_t* out) {
  constexpr int kFull = kLimbs / 8;
  constexpr int kRest = kLimbs % 8;
  constexpr bool kHalfLane = kRest == 4;
  constexpr bool kPartialLane = kRest != 0 && !kHalfLane;
  constexpr __mmask8 kRestLimbs = static_cast<__mmask8>((1u << kRest) - 1);
  const __m512i wanted = _mm512_set1_epi64(index);
  const __m512i step = _mm512_set1_epi64(1);
  __m512i position = step;
  __m512i acc[kFull + (kPartialLane ? 1 : 0)];
#pragma GCC unroll 4
  for (int l = 0; l < kFull + (kPartialLane ? 1 : 0); ++l) acc[l] = _mm512_setzero_si512();
  __m256i half = _mm256_setzero_si256();
#pragma GCC unroll 4
  for (int j = 0; j < count; ++j) {
    const __mmask8 take = _mm512_cmpeq_epi64_mask(position, wanted);
    position = _mm512_add_epi64(position, step);
    const uint64_t* entry = row + kLimbs * j;
#pragma GCC unroll 4
    for (int l = 0; l < kFull; ++l) {
      __m512i lane = _mm512_loadu_si512(entry + 8 * l);
      // Kept in a register: the compiler may not fold the load into the move.
      __asm__("" : "+v"(lane));
      acc[l] = _mm512_mask_mov_epi64(acc[l], take, lane);
    }
    if constexpr (kHalfLane) {
      __m256i lane = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(entry + 8 * kFull));
      __asm__("" : "+v"(lane));
      half = _mm256_mask_mov_epi64(half, take, lane);
    }
    if constexpr (kPartialLane) {
      __m512i lane = _mm512_maskz_loadu_epi64(kRestLimbs, entry + 8 * kFull);
      __asm__("" : "+v"(lane));
      acc[kFull] = _mm512_mask_mov_epi64(acc[kFull], take, lane);
    }
  }
#pragma GCC unroll 4
  for (int l = 0; l < kFull; ++l) _mm512_storeu_si512(out + 8 * l, acc[l]);
  if constexpr (kHalfLane) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * kFull), half);
  if constexpr (kPartialLane) _mm512_mask_storeu_epi64(out + 8 * kFull, kRestLimbs, acc[kFull]);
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

void ScanCachedJacobianRow(const uint64_t* row, int count, uint32_t index, uint64_t* out) {
  MaskedScan<kCachedJacobianEntryLimbs>(row, count, index, out);
}
void ScanCachedJacobianRowPortable(const uint64_t* row, int count, uint32_t index, uint64_t* out) {
  MaskedScanPortable<kCachedJacobianEntryLimbs>(row, count, index, out);
}
bool ScanCachedJacobianRowAvx2(const uint64_t* row, int count, uint32_t index, uint64_t* out) {
  return MaskedScanVector<kCachedJacobianEntryLimbs>(row, count, index, out);
}
bool ScanCachedJacobianRowAvx512(const uint64_t* row, int count, uint32_t index, uint64_t* out) {
  return MaskedScanWide<kCachedJacobianEntryLimbs>(row, count, index, out);
}

template <int kLimbs>
void ScanWideJacobianRow(const uint64_t* row, int count, uint32_t index, uint64_t* out) {
  if (!MaskedScanWide<kLimbs>(row, count, index, out)) MaskedScanPortable<kLimbs>(row, count, index, out);
}
template <int kLimbs>
void ScanWideJacobianRowPortable(const uint64_t* row, int count, uint32_t index, uint64_t* out) {
  MaskedScanPortable<kLimbs>(row, count, index, out);
}
template <int kLimbs>
bool ScanWideJacobianRowAvx512(const uint64_t* row, int count, uint32_t index, uint64_t* out) {
  return MaskedScanWide<kLimbs>(row, count, index, out);
}
template void ScanWideJacobianRow<kJacobian6EntryLimbs>(const uint64_t*, int, uint32_t, uint64_t*);
template void ScanWideJacobianRow<kJacobian9EntryLimbs>(const uint64_t*, int, uint32_t, uint64_t*);
template void ScanWideJacobianRowPortable<kJacobian6EntryLimbs>(const uint64_t*, int, uint32_t, uint64_t*);
template void ScanWideJacobianRowPortable<kJacobian9EntryLimbs>(const uint64_t*, int, uint32_t, uint64_t*);
template bool ScanWideJacobianRowAvx512<kJacobian6EntryLimbs>(const uint64_t*, int, uint32_t, uint64_t*);
template bool ScanWideJacobianRowAvx512<kJacobian9EntryLimbs>(const uint64_t*, int, uint32_t, uint64_t*);

}  // namespace cryptolib::pcurve
