#include "cryptolib/common/cpu_features.h"

#include <cstdlib>

namespace cryptolib {

namespace {

bool ReadPortableSwitch() {
  const char* value = std::getenv("VY_PORTABLE_CRYPTO");
  return value != nullptr && value[0] != '\0' && !(value[0] == '0' && value[1] == '\0');
}

bool ProcessorHas(CpuFeature feature) {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  switch (feature) {
    case CpuFeature::kPclmul: return __builtin_cpu_supports("pclmul");
    case CpuFeature::kAes: return __builtin_cpu_supports("aes");
    case CpuFeature::kSha: return __builtin_cpu_supports("sha");
    case CpuFeature::kBmi2: return __builtin_cpu_supports("bmi2");
    case CpuFeature::kAdx: return __builtin_cpu_supports("adx");
    case CpuFeature::kAvx2: return __builtin_cpu_supports("avx2");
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
