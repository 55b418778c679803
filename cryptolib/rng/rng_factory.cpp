/*
 * Chooses a generator's creator by the algorithm part of its code and runs that choice inside
 * RngEntry, whose result is returned.
 */
#include "cryptolib/rng/rng_factory.h"

#include "cryptolib/common/status.h"
#include "cryptolib/rng/rng_factory_detail.h"

namespace cryptolib {

int32_t CreateRNG(uint32_t code, IRNG** out) {
  return RngEntry(code, out, [&]() -> int32_t {
    switch (CodeAlgorithm(code)) {
      case kRngGost34310: return CreateGost34310Rng(code, out);
      case kRngDstu4145: return CreateBlockCipherRng(code, out);
      case kRngReplay:
      // The creator may be null; both codes then give kNotSupported instead of calling through it.
      case kRngSimple: return CreateTestGenerator != nullptr ? CreateTestGenerator(code, out) : kNotSupported;
      case kRngHashDrbg: return CreateHashDrbgRng(code, out);
      case kRngHmacDrbg: return CreateHmacDrbgRng(code, out);
      case kRngUnsupported: return kNotSupported;
      default: return kAlgorithmNotOffered;
    }
  });
}

}  // namespace cryptolib
