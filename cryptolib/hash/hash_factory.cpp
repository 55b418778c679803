/*
 * Turns a hash code into a heap object behind IHash. The two public functions check the code and
 * clear the result pointer, WithHashCore picks the core type for the algorithm number, and Make
 * builds the THash over that core. Numbers 18 to 24 go through CreateSHAHash.
 */
#include "cryptolib/common/status.h"
#include "cryptolib/hash/hash_cores.h"
#include "cryptolib/hash/ihash.h"
#include "cryptolib/hash/msg_digest.h"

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
  const uint32_t algorithm = CodeAlgorithm(code);
  // WithHashCore knows more cores than are offered here: 28 would give SHA3-224, so the range is
  // checked first.
  if (algorithm < 18 || algorithm > 24) return kAlgorithmNotOffered;
  return WithHashCore(algorithm, [&]<class Core>() { return Make<Core>(code, out); }, kAlgorithmNotOffered);
}

int32_t CreateHash(uint32_t code, IHash** out) {
  if (out == nullptr) return kNullPointer;
  if (CodeCategory(code) != 2) return kWrongCategory;
  *out = nullptr;
  const uint32_t algorithm = CodeAlgorithm(code);
  if (algorithm >= 18 && algorithm <= 24) return CreateSHAHash(code, out);
  return WithHashCore(algorithm, [&]<class Core>() { return Make<Core>(code, out); }, kAlgorithmNotOffered);
}

}  // namespace cryptolib
