// The steps the ECDSA and EC-GDSA factories share (named curves and
// explicit parameters): the scheme byte of a code, the curve size as a
// compile-time size, and the signer of the scheme over a parameter object.
#pragma once

#include <cstdint>
#include <memory>

#include "cryptolib/common/for_size.h"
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

using cryptolib::ForSize;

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
