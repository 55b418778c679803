// The power table's masked scan in 256-bit AVX2 lanes: out = the entry of
// `limbs` 64-bit limbs at `index`, every entry read under a mask, for a
// limb count that is a multiple of 4. Chosen at run time beside the 128-bit
// scan of limb_secret_exp.h, which it equals.
#pragma once

#include <cstdint>

namespace cryptolib::limbs {

#if defined(__x86_64__)
inline constexpr bool kScanAvx2Built = true;
#else
inline constexpr bool kScanAvx2Built = false;
#endif

// True when the processor runs the AVX2 scan (and the portable code is not
// forced); checked once.
bool ScanAvx2Usable();

// Only when ScanAvx2Usable() and limbs % 4 == 0. No branch and no address
// depends on the index or the entries.
void ScanTableAvx2(uint64_t* out, const uint64_t* table, int32_t entries, int32_t limbs, uint64_t index);

}  // namespace cryptolib::limbs
