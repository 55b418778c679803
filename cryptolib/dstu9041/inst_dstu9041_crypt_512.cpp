// The DSTU 9041 encryptor and decryptor of the 512-bit sets, and their creation.
#include "cryptolib/dstu9041/dstu9041_factory.h"
#include "cryptolib/dstu9041/dstu9041_instances.h"

#define VY_DSTU9041_DEFINE(...) template class __VA_ARGS__;
VY_DSTU9041_CRYPT_CLASSES(VY_DSTU9041_DEFINE, 512)

namespace cryptolib {

IEPrivateKey* NewDSTU9041Decryptor512(int set, uint32_t code, IRNG* rng, uint8_t precompute, int32_t backEnd) {
  std::shared_ptr<IFpDSTU9041EdCSystemParams<512, TBigNum<512>>> params;
  switch (DSTU9041CommonSystemParamsTable[set].c) {
#define VY_DSTU9041_CASE(N, C)                                                  \
  case C:                                                                       \
    params.reset(new VY_DSTU9041_PARAMS_CLASS(N, C)(set, precompute, backEnd)); \
    break;
    VY_DSTU9041_PRIMES_512(VY_DSTU9041_CASE)
#undef VY_DSTU9041_CASE
    default:
      return nullptr;
  }
  return CreateDSTU9041Decryptor<512, VY_DSTU9041_KW_512>(code, rng, std::move(params));
}

}  // namespace cryptolib
