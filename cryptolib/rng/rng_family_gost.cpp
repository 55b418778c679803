// The GOST 34.310-95 generators (mechanism 0x60), one class per hash.
#include "cryptolib/rng/gost34310_drbg.h"
#include "cryptolib/rng/os_randomize.h"
#include "cryptolib/rng/rng_factory.h"
#include "cryptolib/rng/rng_factory_detail.h"

namespace cryptolib {

// A template argument of MakeOverHash: its name must be unique in the library.
template <class H>
using Gost34310OverOs = TGOST3431095DRBG<512, H, COSRandomize>;

namespace {

// GOST 34.311, SHA-1, SHA-2 without the truncated SHA-512 forms, DSTU 7564.
bool Offered(uint32_t hash) { return hash == 16 || (hash >= 18 && hash <= 22) || (hash >= 25 && hash <= 27); }
}  // namespace

int32_t CreateGost34310Rng(uint32_t code, IRNG** out) {
  return Offered(CodeVariant(code)) ? MakeOverHash<Gost34310OverOs>(code, out) : kFamilyNotOffered;
}

}  // namespace cryptolib
