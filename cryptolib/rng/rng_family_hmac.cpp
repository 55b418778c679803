// The HMAC_DRBG generators (mechanism 0x65), one class per hash.
#include "cryptolib/hash/dstu7564.h"
#include "cryptolib/hash/gost34311.h"
#include "cryptolib/hash/hmac.h"
#include "cryptolib/hash/sha1.h"
#include "cryptolib/hash/sha2.h"
#include "cryptolib/hash/sha3.h"
#include "cryptolib/rng/hmac_drbg.h"
#include "cryptolib/rng/os_randomize.h"
#include "cryptolib/rng/rng_factory.h"
#include "cryptolib/rng/rng_factory_detail.h"

namespace cryptolib {

namespace {
template <class H>
int32_t Make(uint32_t code, IRNG** out) {
  return MakeRng<THMACDRBG<512, THMAC<H>, COSRandomize>>(code, out);
}
}  // namespace

int32_t CreateHMACDRBG(uint32_t code, IRNG** out) {
  if (CodeAlgorithm(code) != kRngHmacDrbg) return kFamilyNotOffered;
  switch (CodeVariant(code)) {
    case 18: return Make<CSHA160>(code, out);
    case 19: return Make<CSHA224>(code, out);
    case 20: return Make<CSHA256>(code, out);
    default: return kAlgorithmNotOffered;
  }
}

int32_t CreateHmacDrbgRng(uint32_t code, IRNG** out) {
  switch (CodeVariant(code)) {
    case 16: return Make<CGOST3431195>(code, out);
    case 18:
    case 19:
    case 20: return CreateHMACDRBG(code, out);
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
