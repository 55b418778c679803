// What the generator family factories share: one aligned allocation of the
// front with its mechanism inside, and the mechanisms over a hash chosen by
// byte 1 of the code.
#pragma once

#include <cstdint>

#include "cryptolib/common/irng.h"
#include "cryptolib/common/status.h"
#include "cryptolib/hash/hash_cores.h"
#include "cryptolib/rng/rng_front.h"

namespace cryptolib {

// The statuses every factory entry answers around its own choice of
// generator: -14 for a null out (untouched), -1 for a category other than 7
// (out untouched), make()'s status, and -2 when make() answered 0 without an
// object.
template <class Make>
int32_t RngEntry(uint32_t code, IRNG** out, Make make) {
  if (out == nullptr) return kNullPointer;
  if (CodeCategory(code) != 7) return kWrongCategory;
  *out = nullptr;
  const int32_t status = make();
  if (status != kOk) return status;
  return *out != nullptr ? kOk : kNotCreated;
}

// Stores the new object in *out; an allocation failure leaves *out null and
// returns 0, which CreateRNG turns into -2.
template <class M>
int32_t MakeRng(uint32_t code, IRNG** out) {
  static_assert(alignof(TRNG<M>) <= 16, "the allocator gives 16-byte alignment");
  TRNG<M>* object = new TRNG<M>(code);
  if (object != nullptr) *out = object;
  return kOk;
}

// The hashes of Hash_DRBG and HMAC_DRBG: all but SHA-512/224 and SHA-512/256,
// which only processors with RDSEED would get.
inline bool DrbgHashOffered(uint32_t hash) {
  return hash == 16 || (hash >= 18 && hash <= 22) || (hash >= 25 && hash <= 31) || hash == 145 || hash == 146;
}

// SHA-1, SHA-224 and SHA-256 go through the SHA sub-factories.
inline bool ShaSubFactoryHash(uint32_t hash) { return hash >= 18 && hash <= 20; }

// The generator Mechanism<H> over the hash byte 1 names.
template <template <class> class Mechanism>
int32_t MakeOverHash(uint32_t code, IRNG** out) {
  return WithHashCore(
      CodeVariant(code), [&]<class H>() { return MakeRng<Mechanism<H>>(code, out); }, kFamilyNotOffered);
}

}  // namespace cryptolib
