// The RSA branch of the asymmetric-encryption factory and the modulus sizes
// the family offers.
#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_factory.h"
#include "cryptolib/rsa/if_system_params.h"
#include "cryptolib/rsa/rsa_instances.h"

namespace cryptolib {

namespace {

constexpr uint32_t kRSASizes[] = {512, 1024, 1536, 2048, 3072, 4096, 7168, 7680, 8192, 15360, 16384};

}  // namespace

uint32_t RoundRSAModulusSize(uint32_t bits) {
  for (uint32_t size : kRSASizes) {
    if (size >= bits) return size;
  }
  return 0;
}

int32_t CreateRSAPrivateKey(uint32_t code, IRNG* rng, uint32_t bits, uint32_t mode, IEPrivateKey** out) {
  const uint32_t size = RoundRSAModulusSize(bits);
  if (size == 0) return kKeySizeNotOffered;
  if (mode > kRSALargestMode) return kFamilyNotOffered;
  return WithRSASize(size, [&]<int N>() { return CreateRSADecryptor<N>(code, rng, mode, out); });
}

}  // namespace cryptolib
