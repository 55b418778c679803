#include "cryptolib/common/status.h"
#include "cryptolib/hash/dstu7564.h"
#include "cryptolib/hash/gost34311.h"
#include "cryptolib/hash/ihash.h"
#include "cryptolib/hash/msg_digest.h"
#include "cryptolib/hash/sha1.h"
#include "cryptolib/hash/sha2.h"
#include "cryptolib/hash/sha3.h"

namespace cryptolib {

namespace {

template <class Core>
int32_t Make(uint32_t code, IHash** out) {
  static_assert(alignof(THash<Core>) <= 16, "the allocator gives 16-byte alignment");
  IHash* object = new THash<Core>(code);
  if (object == nullptr) return kNotCreated;
  *out = object;
  return kOk;
}

}  // namespace

int32_t CreateSHAHash(uint32_t code, IHash** out) {
  if (out == nullptr) return kNullPointer;
  *out = nullptr;
  switch (CodeAlgorithm(code)) {
    case 18: return Make<CSHA160>(code, out);
    case 19: return Make<CSHA224>(code, out);
    case 20: return Make<CSHA256>(code, out);
    case 21: return Make<CSHA384>(code, out);
    case 22: return Make<CSHA512>(code, out);
    case 23: return Make<CSHA512_224>(code, out);
    case 24: return Make<CSHA512_256>(code, out);
    default: return kAlgorithmNotOffered;
  }
}

int32_t CreateHash(uint32_t code, IHash** out) {
  if (out == nullptr) return kNullPointer;
  if (CodeCategory(code) != 2) return kWrongCategory;
  *out = nullptr;
  const uint32_t algorithm = CodeAlgorithm(code);
  if (algorithm >= 18 && algorithm <= 24) return CreateSHAHash(code, out);
  switch (algorithm) {
    case 16: return Make<CGOST3431195>(code, out);
    case 25: return Make<CDSTU7564_256>(code, out);
    case 26: return Make<CDSTU7564_384>(code, out);
    case 27: return Make<CDSTU7564_512>(code, out);
    case 28: return Make<CSHA3_224>(code, out);
    case 29: return Make<CSHA3_256>(code, out);
    case 30: return Make<CSHA3_384>(code, out);
    case 31: return Make<CSHA3_512>(code, out);
    case 145: return Make<CSHAKE_128>(code, out);
    case 146: return Make<CSHAKE_256>(code, out);
    default: return kAlgorithmNotOffered;
  }
}

}  // namespace cryptolib
