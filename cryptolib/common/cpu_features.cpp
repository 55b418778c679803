#include "cryptolib/common/cpu_features.h"

#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace cryptolib {

namespace {

bool ReadPortableSwitch() {
  const char* value = std::getenv("VY_PORTABLE_CRYPTO");
  return value != nullptr && value[0] != '\0' && !(value[0] == '0' && value[1] == '\0');
}

#if defined(__x86_64__) || defined(__i386__)
// AVX2 and AVX-512 also need the operating system to save their registers:
// XCR0 bits 1 and 2 (SSE, AVX), and 5 to 7 (opmask, upper ZMM) for AVX-512.
constexpr unsigned kYmmState = 0x06u;
constexpr unsigned kZmmState = 0xE6u;
bool OsSavesState(unsigned leaf1Ecx, unsigned xcr0Bits) {
  if (!(leaf1Ecx & (1u << 27))) return false;  // OSXSAVE
  unsigned lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (lo & xcr0Bits) == xcr0Bits;
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// The CPUID words the features are read from, read once: under a hypervisor
// each CPUID traps and costs microseconds.
struct CpuidWords {
  bool present = false;
  unsigned leaf1Ecx = 0;
  unsigned leaf7Ebx = 0;
  unsigned leaf7Ecx = 0;
};

CpuidWords ReadCpuidWords() {
  CpuidWords words;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return words;
  words.present = true;
  words.leaf1Ecx = c;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
    words.leaf7Ebx = b;
    words.leaf7Ecx = c;
  }
  return words;
}
#endif

// The CPUID bits themselves: clang's __builtin_cpu_supports knows neither
// "sha" nor "adx".
bool ProcessorHas(CpuFeature feature) {
#if defined(__x86_64__) || defined(__i386__)
  static const CpuidWords words = ReadCpuidWords();
  if (!words.present) return false;
  const unsigned leaf1Ecx = words.leaf1Ecx;
  const unsigned leaf7Ebx = words.leaf7Ebx;
  const unsigned leaf7Ecx = words.leaf7Ecx;
  switch (feature) {
    case CpuFeature::kPclmul: return leaf1Ecx & (1u << 1);
    case CpuFeature::kSsse3: return leaf1Ecx & (1u << 9);
    case CpuFeature::kAes: return leaf1Ecx & (1u << 25);
    case CpuFeature::kSha: return leaf7Ebx & (1u << 29);
    case CpuFeature::kBmi1: return leaf7Ebx & (1u << 3);
    case CpuFeature::kBmi2: return leaf7Ebx & (1u << 8);
    case CpuFeature::kAdx: return leaf7Ebx & (1u << 19);
    case CpuFeature::kAvx2: return (leaf7Ebx & (1u << 5)) && OsSavesState(leaf1Ecx, kYmmState);
    case CpuFeature::kAvx512Ifma: {
      const unsigned fIfmaVl = (1u << 16) | (1u << 21) | (1u << 31);
      return (leaf7Ebx & fIfmaVl) == fIfmaVl && OsSavesState(leaf1Ecx, kZmmState);
    }
    case CpuFeature::kAvx512Vl: {
      const unsigned fVl = (1u << 16) | (1u << 31);
      return (leaf7Ebx & fVl) == fVl && OsSavesState(leaf1Ecx, kZmmState);
    }
    case CpuFeature::kAvx512Bw: {
      const unsigned fBw = (1u << 16) | (1u << 30);
      return (leaf7Ebx & fBw) == fBw && OsSavesState(leaf1Ecx, kZmmState);
    }
    case CpuFeature::kAvx512Vbmi:
      return (leaf7Ebx & (1u << 16)) && (leaf7Ecx & (1u << 1)) && OsSavesState(leaf1Ecx, kZmmState);
    case CpuFeature::kGfni: return leaf7Ecx & (1u << 8);
  }
#else
  (void)feature;
#endif
  return false;
}

}  // namespace

bool PortableCryptoForced() {
  static const bool forced = ReadPortableSwitch();
  return forced;
}

bool CpuHas(CpuFeature feature) {
  return !PortableCryptoForced() && ProcessorHas(feature);
}

}  // namespace cryptolib
