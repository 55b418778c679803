// What the generator family factories share: one aligned allocation of the
// front with its mechanism inside.
#pragma once

#include <cstdint>

#include "cryptolib/common/irng.h"
#include "cryptolib/common/status.h"
#include "cryptolib/rng/rng_front.h"

namespace cryptolib {

// Stores the new object in *out; an allocation failure leaves *out null and
// returns 0, which CreateRNG turns into -2.
template <class M>
int32_t MakeRng(uint32_t code, IRNG** out) {
  static_assert(alignof(TRNG<M>) <= 16, "the allocator gives 16-byte alignment");
  TRNG<M>* object = new TRNG<M>(code);
  if (object != nullptr) *out = object;
  return kOk;
}

}  // namespace cryptolib
