// The GOST 34.310-95 generators (mechanism 0x60), one class per hash.
#include "cryptolib/hash/dstu7564.h"
#include "cryptolib/hash/gost34311.h"
#include "cryptolib/hash/sha1.h"
#include "cryptolib/hash/sha2.h"
#include "cryptolib/rng/gost34310_drbg.h"
#include "cryptolib/rng/os_randomize.h"
#include "cryptolib/rng/rng_factory.h"
#include "cryptolib/rng/rng_factory_detail.h"

namespace cryptolib {

namespace {
template <class H>
int32_t Make(uint32_t code, IRNG** out) {
  return MakeRng<TGOST3431095DRBG<512, H, COSRandomize>>(code, out);
}
}  // namespace

int32_t CreateGost34310Rng(uint32_t code, IRNG** out) {
  switch (CodeVariant(code)) {
    case 16: return Make<CGOST3431195>(code, out);
    case 18: return Make<CSHA160>(code, out);
    case 19: return Make<CSHA224>(code, out);
    case 20: return Make<CSHA256>(code, out);
    case 21: return Make<CSHA384>(code, out);
    case 22: return Make<CSHA512>(code, out);
    case 25: return Make<CDSTU7564_256>(code, out);
    case 26: return Make<CDSTU7564_384>(code, out);
    case 27: return Make<CDSTU7564_512>(code, out);
    default: return kFamilyNotOffered;
  }
}

}  // namespace cryptolib
