// The Hash_DRBG generators (mechanism 0x64), one class per hash.
#include "cryptolib/rng/hash_drbg.h"
#include "cryptolib/rng/os_randomize.h"
#include "cryptolib/rng/rng_factory.h"
#include "cryptolib/rng/rng_factory_detail.h"

namespace cryptolib {

// A template argument of MakeOverHash: its name must be unique in the library.
template <class H>
using HashDrbgOverOs = THashDRBG<512, H, COSRandomize>;

int32_t CreateHashDRBG(uint32_t code, IRNG** out) {
  if (CodeAlgorithm(code) != kRngHashDrbg) return kFamilyNotOffered;
  if (!ShaSubFactoryHash(CodeVariant(code))) return kAlgorithmNotOffered;
  return MakeOverHash<HashDrbgOverOs>(code, out);
}

int32_t CreateHashDrbgRng(uint32_t code, IRNG** out) {
  const uint32_t hash = CodeVariant(code);
  if (ShaSubFactoryHash(hash)) return CreateHashDRBG(code, out);
  return DrbgHashOffered(hash) ? MakeOverHash<HashDrbgOverOs>(code, out) : kFamilyNotOffered;
}

}  // namespace cryptolib
