// The steps the ECDSA and EC-GDSA factories over explicit domain parameters
// share: the caller's parameter object is read (its size, precompute flag and
// threading mode, never written), the domain read and validated, and the
// signer built over the parameter object made from it. An invalid set gives
// kBadValue and no signer.
#pragma once

#include <cstdint>
#include <memory>

#include "cryptolib/ecparams/explicit_domain.h"
#include "cryptolib/ecsig/ecsig_factory_steps.h"

namespace cryptolib::ecsig_factory {

struct Arguments {
  uint32_t code;
  IRNG* generator;
  ICommonSystemParams& source;
  IDSPrivateKey** out;

  uint8_t Precompute(bool forced) const { return forced ? 1 : source.GetOption(); }
  int32_t Mode() const { return static_cast<int32_t>(source.GetMode()); }
};

// Reads the domain of N bits and shape, then create(domain, params) makes
// the parameter object the signer is built over.
template <int N, class E, class P, bool withGdsa = true, class Create>
int32_t BuildFromDomain(const Arguments& a, CurveShape shape, Create&& create) {
  TCurveDomain<N, E> d;
  int32_t status = ReadCurveDomain<N>(a.source, shape, d);
  std::shared_ptr<P> params;
  if (status == kOk) status = create(d, params);
  return MakeSigner<N, E, P, withGdsa>(status, a.code, a.generator, std::move(params), a.out);
}

}  // namespace cryptolib::ecsig_factory
