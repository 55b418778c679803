// The HMAC_DRBG generators (mechanism 0x65), one class per hash.
#include "cryptolib/hash/hmac.h"
#include "cryptolib/rng/hmac_drbg.h"
#include "cryptolib/rng/os_randomize.h"
#include "cryptolib/rng/rng_factory.h"
#include "cryptolib/rng/rng_factory_detail.h"

namespace cryptolib {

// A template argument of MakeOverHash: its name must be unique in the library.
template <class H>
using HmacDrbgOverOs = THMACDRBG<512, THMAC<H>, COSRandomize>;

int32_t CreateHMACDRBG(uint32_t code, IRNG** out) {
  if (CodeAlgorithm(code) != kRngHmacDrbg) return kFamilyNotOffered;
  if (!ShaSubFactoryHash(CodeVariant(code))) return kAlgorithmNotOffered;
  return MakeOverHash<HmacDrbgOverOs>(code, out);
}

int32_t CreateHmacDrbgRng(uint32_t code, IRNG** out) {
  const uint32_t hash = CodeVariant(code);
  if (ShaSubFactoryHash(hash)) return CreateHMACDRBG(code, out);
  return DrbgHashOffered(hash) ? MakeOverHash<HmacDrbgOverOs>(code, out) : kFamilyNotOffered;
}

}  // namespace cryptolib
