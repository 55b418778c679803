// The constant-time modular power on AVX-512 IFMA (VPMADD52LUQ/HUQ), for
// odd moduli of 16, 24, 32 and 64 limbs: the CRT halves of 2048-, 3072-,
// 4096- and 8192-bit RSA keys, whose primes are secret, and the fixed secret
// exponent of the 1024-, 1536-, 2048- and 4096-bit Montgomery rings
// (mont_secret_exp.h).
//
// Inside, numbers are digits of 52 bits, eight to a 512-bit vector, and the
// products are Montgomery products with the radix R' = 2^(52 D), D digits
// covering the modulus with two bits to spare: with 4m < R' the product of
// two values below 2m is again below 2m, so no product needs a last
// subtraction (almost Montgomery multiplication). The powers run by fixed
// windows with the table read by a masked scan of every entry. The numbers
// enter and leave the 52-bit form once per power; the one subtraction at
// the end is masked. The two halves of an RSA key can run side by side.
//
// RSA private operation (vy_bench OurDecrypt, medians, us, pinned to one
// core; the first rows on a loaded machine):
//   bits                                 2048   3072   4096
//   MULX/ADX rows                        1094   2287   4173
//   IFMA, halves in turn                  420    906   1755
//   IFMA, halves side by side             272    634   (2056)
//   high halves added after the shift     216    533   1050
//   OpenSSL 3.0 (same run)                242   1663   3904
//   pair: digit 0 on the scalar side      253    564   1212
//   OpenSSL 3.0 (that run, host slower)   328   2093   5074
//
// Chosen at run time: IfmaUsable() is true when the processor has AVX-512
// F, VL and IFMA and BMI2, the operating system saves the ZMM state, and
// VY_PORTABLE_CRYPTO does not force the portable code.
#pragma once

#include <cstdint>

#include "cryptolib/bignum/limb_ops.h"
#include "cryptolib/common/cpu_features.h"

namespace cryptolib::limbs {

#if defined(__x86_64__)
inline constexpr bool kIfmaBuilt = true;
#else
inline constexpr bool kIfmaBuilt = false;
#endif

// True when the IFMA power runs; checked once.
inline bool IfmaUsable() {
  static const bool usable = kIfmaBuilt && CpuHas(CpuFeature::kAvx512Ifma) && CpuHas(CpuFeature::kBmi2);
  return usable;
}

// The limb counts the IFMA power serves.
template <int L>
inline constexpr bool kIfmaSize = kIfmaBuilt && (L == 16 || L == 24 || L == 32 || L == 64);

// One power: out = base^e mod m, plain and fully reduced, for an odd m of
// L limbs, a plain base below m and an exponent below 2^bits (bits >= 1)
// of `words` 32-bit words; m0inv = -m^-1 mod 2^64 and rr = 2^(128 L) mod m
// are the modulus's 64-bit Montgomery constants.
struct IfmaPowerArgs {
  const u64* m;
  u64 m0inv;
  const u64* rr;
  const u64* base;
  const uint32_t* e;
  u64* out;
};

// Only when IfmaUsable(). False, nothing written, when the power table
// cannot be allocated.
template <int L>
struct TIfmaPower {
  static bool Run(const IfmaPowerArgs& x, int32_t words, int32_t bits);
  // Two powers side by side, their exponents of one length (the halves of
  // an RSA key): each step of one overlaps the other's.
  static bool RunPair(const IfmaPowerArgs& x, const IfmaPowerArgs& y, int32_t words, int32_t bits);
};

}  // namespace cryptolib::limbs
