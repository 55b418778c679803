// The steps the ECDSA and EC-GDSA factories share (named curves and
// explicit parameters): the scheme byte of a code, the curve size as a
// compile-time size, and the signer of the scheme over a parameter object.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

#include "cryptolib/common/status.h"
#include "cryptolib/ecsig/ecsig_instances.h"
#include "cryptolib/front/asym_dispatch.h"

namespace cryptolib::ecsig_factory {

// 0 when byte 0 of code names a scheme the curve family offers (ECDSA
// always, EC-GDSA where withGdsa), else kAlgorithmNotOffered.
inline int32_t CheckScheme(uint32_t code, bool withGdsa) {
  const uint32_t scheme = CodeAlgorithm(code);
  return scheme == kAlgEcdsa || (withGdsa && scheme == kAlgEcgdsa) ? kOk : kAlgorithmNotOffered;
}

// call(std::integral_constant<int, N>) for the N of Sizes equal to size;
// kKeySizeNotOffered when none is. Out-of-memory exceptions of the standard
// library become kNotCreated.
template <int... Sizes, class Call>
int32_t ForSize(uint32_t size, Call&& call) {
  try {
    int32_t status = kKeySizeNotOffered;
    (void)((size == static_cast<uint32_t>(Sizes) ? (status = call(std::integral_constant<int, Sizes>{}), true)
                                                 : false) ||
           ...);
    return status;
  } catch (const std::bad_alloc&) {
    return kNotCreated;
  }
}

// *out = the signer of code's scheme (checked by CheckScheme) over params,
// made once its creation status is 0; params is dropped otherwise. Only
// ECDSA is made where withGdsa is false.
template <int N, class E, class P, bool withGdsa = true>
int32_t MakeSigner(int32_t status, uint32_t code, IRNG* generator, std::shared_ptr<P> params,
                   IDSPrivateKey** out) {
  if (status != kOk) return status;
  if constexpr (withGdsa) {
    if (CodeAlgorithm(code) == kAlgEcgdsa) {
      *out = CreateECGDSASigner<N, E, P>(code, generator, std::move(params));
      return *out != nullptr ? kOk : kNotCreated;
    }
  }
  *out = CreateECDSASigner<N, E, P>(code, generator, std::move(params));
  return *out != nullptr ? kOk : kNotCreated;
}

}  // namespace cryptolib::ecsig_factory
