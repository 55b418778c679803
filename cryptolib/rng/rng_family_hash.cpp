// The Hash_DRBG generators (mechanism 0x64), one class per hash.
#include "cryptolib/hash/dstu7564.h"
#include "cryptolib/hash/gost34311.h"
#include "cryptolib/hash/sha1.h"
#include "cryptolib/hash/sha2.h"
#include "cryptolib/hash/sha3.h"
#include "cryptolib/rng/hash_drbg.h"
#include "cryptolib/rng/os_randomize.h"
#include "cryptolib/rng/rng_factory.h"
#include "cryptolib/rng/rng_factory_detail.h"

namespace cryptolib {

namespace {
template <class H>
int32_t Make(uint32_t code, IRNG** out) {
  return MakeRng<THashDRBG<512, H, COSRandomize>>(code, out);
}
}  // namespace

int32_t CreateHashDRBG(uint32_t code, IRNG** out) {
  if (CodeAlgorithm(code) != kRngHashDrbg) return kFamilyNotOffered;
  switch (CodeVariant(code)) {
    case 18: return Make<CSHA160>(code, out);
    case 19: return Make<CSHA224>(code, out);
    case 20: return Make<CSHA256>(code, out);
    default: return kAlgorithmNotOffered;
  }
}

int32_t CreateHashDrbgRng(uint32_t code, IRNG** out) {
  switch (CodeVariant(code)) {
    case 16: return Make<CGOST3431195>(code, out);
    case 18:
    case 19:
    case 20: return CreateHashDRBG(code, out);
    case 21: return Make<CSHA384>(code, out);
    case 22: return Make<CSHA512>(code, out);
    case 25: return Make<CDSTU7564_256>(code, out);
    case 26: return Make<CDSTU7564_384>(code, out);
    case 27: return Make<CDSTU7564_512>(code, out);
    case 28: return Make<CSHA3_224>(code, out);
    case 29: return Make<CSHA3_256>(code, out);
    case 30: return Make<CSHA3_384>(code, out);
    case 31: return Make<CSHA3_512>(code, out);
    case 145: return Make<CSHAKE_128>(code, out);
    case 146: return Make<CSHAKE_256>(code, out);
    default: return kFamilyNotOffered;
  }
}

}  // namespace cryptolib
