// Run-time choice of the hardware fast paths (carry-less multiply, AES-NI,
// SHA extensions, BMI2/ADX and AVX-512 IFMA big-number kernels, AVX2 and
// AVX-512 lanes, AVX-512 VBMI byte permutes and GFNI affine byte maps).
//
// Every fast path sits beside its portable code and is chosen once through
// CpuHas(). Setting the environment variable VY_PORTABLE_CRYPTO=1 before the
// first call forces the portable code everywhere, so tests can run both paths
// and compare; the results are identical.
#pragma once

namespace cryptolib {

enum class CpuFeature {
  kPclmul,  // carry-less multiply (PCLMULQDQ)
  kAes,     // AES-NI
  kSha,     // SHA-1/SHA-256 extensions
  kBmi2,    // MULX, SHLX, ...
  kAdx,     // ADCX/ADOX
  kAvx2,
  kAvx512Ifma,  // AVX-512 F, VL and IFMA (52-bit multiply-add), ZMM state saved
  kAvx512Vl,    // AVX-512 F and VL, ZMM state saved
  kBmi1,        // ANDN, ...
  kSsse3,       // PSHUFB, ...
  kAvx512Bw,    // AVX-512 F and BW (byte and word elements), ZMM state saved
  kAvx512Vbmi,  // AVX-512 F and VBMI (byte permutes across the register), ZMM state saved
  kGfni,        // GF(2^8) affine maps and products (GF2P8AFFINEQB, ...)
};

// True when VY_PORTABLE_CRYPTO is set to a value other than "0" or empty.
// Read once per process.
bool PortableCryptoForced();

// True when the processor has the feature and the portable code is not forced.
bool CpuHas(CpuFeature feature);

}  // namespace cryptolib
