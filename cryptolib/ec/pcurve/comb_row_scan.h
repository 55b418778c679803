// The masked scan of one row of a fixed-base comb table: entries of eight
// 64-bit limbs (an affine point of a 4-limb field, x then y), every entry
// read and the wanted one kept by a mask, so that neither the steps nor the
// addresses depend on the index. The AVX-512 scan (one 512-bit lane an
// entry, merged under a mask register) runs where the processor has AVX-512
// F and VL, the AVX2 scan (two 256-bit lanes an entry) where it has AVX2,
// the portable one otherwise, all with the same result. The same scans
// serve the window tables of Jacobian points of a 4-limb field (twenty limbs
// an entry: X, Y, Z, Z^2 and Z^3).
#pragma once

#include <cstdint>

namespace cryptolib::pcurve {

inline constexpr int kCombEntryLimbs = 8;

// out = row[index - 1] for index in 1..count, zero for index 0 (or any
// index above count). row is 64-byte aligned, count entries.
void ScanCombRow(const uint64_t* row, int count, uint32_t index, uint64_t* out);

// The two scans, for the tests that hold them to each other.
void ScanCombRowPortable(const uint64_t* row, int count, uint32_t index, uint64_t* out);
// False (out untouched) where the processor has no AVX2 or the portable
// code is forced.
bool ScanCombRowAvx2(const uint64_t* row, int count, uint32_t index, uint64_t* out);
// False (out untouched) where the processor has no AVX-512 F and VL or the
// portable code is forced.
bool ScanCombRowAvx512(const uint64_t* row, int count, uint32_t index, uint64_t* out);

// As ScanCombRow for entries of kCachedJacobianEntryLimbs limbs (a 4-limb
// field's Jacobian point with its Z^2 and Z^3: X, Y, Z, Z^2, Z^3), row
// 8-byte aligned, and its three scans.
inline constexpr int kCachedJacobianEntryLimbs = 20;
void ScanCachedJacobianRow(const uint64_t* row, int count, uint32_t index, uint64_t* out);
void ScanCachedJacobianRowPortable(const uint64_t* row, int count, uint32_t index, uint64_t* out);
bool ScanCachedJacobianRowAvx2(const uint64_t* row, int count, uint32_t index, uint64_t* out);
bool ScanCachedJacobianRowAvx512(const uint64_t* row, int count, uint32_t index, uint64_t* out);

// As ScanCachedJacobianRow for the Jacobian points of 6- and 9-limb fields (P-384
// and the 384-bit brainpool curve, P-521): the AVX-512 scan where the
// processor has it, the portable one otherwise (no AVX2 scan: the entries
// are not whole 256-bit lanes for 9 limbs, and the lookups they replaced
// were the portable ones).
inline constexpr int kJacobian6EntryLimbs = 18;
inline constexpr int kJacobian9EntryLimbs = 27;
template <int kLimbs>
void ScanWideJacobianRow(const uint64_t* row, int count, uint32_t index, uint64_t* out);
template <int kLimbs>
void ScanWideJacobianRowPortable(const uint64_t* row, int count, uint32_t index, uint64_t* out);
template <int kLimbs>
bool ScanWideJacobianRowAvx512(const uint64_t* row, int count, uint32_t index, uint64_t* out);

}  // namespace cryptolib::pcurve
