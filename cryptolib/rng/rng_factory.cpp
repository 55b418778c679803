#include "cryptolib/rng/rng_factory.h"

#include "cryptolib/common/status.h"

namespace cryptolib {

int32_t CreateRNG(uint32_t code, IRNG** out) {
  if (out == nullptr) return kNullPointer;
  if (CodeCategory(code) != 7) return kWrongCategory;
  *out = nullptr;
  int32_t status = kAlgorithmNotOffered;
  switch (CodeAlgorithm(code)) {
    case kRngGost34310: status = CreateGost34310Rng(code, out); break;
    case kRngDstu4145: status = CreateBlockCipherRng(code, out); break;
    case kRngReplay:
    case kRngSimple: status = CreateTestGenerator != nullptr ? CreateTestGenerator(code, out) : kNotSupported; break;
    case kRngHashDrbg: status = CreateHashDrbgRng(code, out); break;
    case kRngHmacDrbg: status = CreateHmacDrbgRng(code, out); break;
    case kRngUnsupported: status = kNotSupported; break;
    default: break;
  }
  if (status != kOk) return status;
  return *out != nullptr ? kOk : kNotCreated;
}

}  // namespace cryptolib
