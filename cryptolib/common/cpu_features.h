// Run-time choice of the hardware fast paths (carry-less multiply, AES-NI,
// SHA extensions, BMI2/ADX and AVX-512 IFMA big-number kernels, AVX2 and
// AVX-512 lanes, AVX-512 VBMI byte permutes, GFNI affine byte maps, VAES and
// VPCLMULQDQ on 256-bit registers).
//
// Every fast path sits beside its portable code and is chosen once through
// CpuHas(). Two environment switches, read at the first call:
//  - VY_PORTABLE_CRYPTO=1 forces the portable code everywhere, so tests can
//    run both paths and compare; the results are identical.
//  - VY_CPU_DISABLE=<name>,<name>,... removes the named extensions, as if the
//    processor lacked them, so that the paths an older processor takes run
//    (and are tested) on a newer one. The names are those of
//    kCpuDisableNames below; an unknown name is ignored (CpuDisableText()
//    reports it). A form needs every extension it uses: "avx2" also removes
//    the AVX-512 forms and the 256-bit VAES and VPCLMULQDQ forms, "avx512"
//    removes every AVX-512 form, "aesni" and "pclmul" their VAES and
//    VPCLMULQDQ widenings.
#pragma once

#include <string>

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
  kVaesYmm,     // VAES with AES-NI and AVX2: AES rounds on two blocks a 256-bit register
  kVpclmulYmm,  // VPCLMULQDQ with PCLMULQDQ and AVX2: two carry-less products a 256-bit register
};

// CPUID bits, as the processor reports them: leaf 1 ECX, leaf 7 (subleaf 0)
// EBX and ECX.
struct CpuidBits {
  unsigned leaf1Ecx = 0;
  unsigned leaf7Ebx = 0;
  unsigned leaf7Ecx = 0;
};

// A name VY_CPU_DISABLE accepts and the CPUID bits it clears.
struct CpuDisableName {
  const char* name;
  CpuidBits bits;
};
extern const CpuDisableName kCpuDisableNames[];
extern const int kCpuDisableNameCount;

// The CPUID bits a comma list of names clears (spaces around names allowed,
// case ignored); unknown names go to `unknown`, comma-separated, when given.
CpuidBits ParseCpuDisableList(const char* list, std::string* unknown = nullptr);

// The bits VY_CPU_DISABLE clears in this process. Read once per process.
CpuidBits CpuDisabledBits();

// "none", or the names VY_CPU_DISABLE removed, then "unknown: ..." for the
// names it did not know.
std::string CpuDisableText();

// True when VY_PORTABLE_CRYPTO is set to a value other than "0" or empty.
// Read once per process.
bool PortableCryptoForced();

// True when the processor has the feature, no extension it needs is removed
// by VY_CPU_DISABLE, and the portable code is not forced.
bool CpuHas(CpuFeature feature);

}  // namespace cryptolib
