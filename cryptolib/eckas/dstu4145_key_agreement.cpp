// The key-agreement factory of the DSTU 4145 standard curves (family 17):
// one parameter object per call, shared by the new private-side object and
// everything made from it, and the scheme class the code's low byte names.
// Its DH1 form makes the ECKAS-DH1 class alone and refuses the other
// schemes' bytes with kAlgorithmNotOffered (CreateDH1KeyAgreement).
#include <memory>
#include <utility>

#include "cryptolib/common/status.h"
#include "cryptolib/dstu4145/dstu4145_instances.h"
#include "cryptolib/eckas/eckas_factory_steps.h"
#include "cryptolib/eckas/eckas_instances.h"
#include "cryptolib/front/asym_dispatch.h"

namespace cryptolib {
namespace {

template <eckas::SchemeSet Set, int m>
int32_t MakeAgreement(uint32_t code, IRNG* rng, uint8_t precompute, int32_t mode, IKASPrivateKey** out) {
  using Params = IECSystemParams<m, TBigPoly<m>>;
  using Curve = IEllipticCurveEquation<m, TBigPoly<m>>;
  std::shared_ptr<TDSTU4145SystemParamsBase<m>> built;
  // The curves of m = 257 and 431 carry stored comb tables: always used.
  if (m == 257 || m == 431) precompute = 1;
  const int32_t status = CreateStandardDstu4145Params<m>(precompute, mode, built);
  if (status != kOk) return status;
  return eckas::MakeSchemeObject<Set, m, TBigPoly<m>, Params, Curve>(code, rng, std::move(built), out);
}

template <eckas::SchemeSet Set>
int32_t MakeDSTU4145KeyAgreement(uint32_t code, IRNG* generator, uint32_t size, uint32_t precompute,
                                 uint32_t mode, IKASPrivateKey** out) {
  if (out == nullptr || generator == nullptr) return kNullPointer;
  *out = nullptr;
  if (CodeFamily(code) != kFamilyDstu4145) return kFamilyNotOffered;
  const auto flag = static_cast<uint8_t>(precompute);
  const auto threads = static_cast<int32_t>(mode);
  // The scheme byte is checked before any parameters are built.
  const bool scheme = eckas::Offers(Set, CodeAlgorithm(code));
  switch (size) {
#define VY_ECKAS_DSTU_SIZE(M) \
  case M: return scheme ? MakeAgreement<Set, M>(code, generator, flag, threads, out) : kAlgorithmNotOffered;
    VY_ECKAS_BINARY_SIZES(VY_ECKAS_DSTU_SIZE)
#undef VY_ECKAS_DSTU_SIZE
    default: return kKeySizeNotOffered;
  }
}

}  // namespace

int32_t CreateDSTU4145KeyAgreement(uint32_t code, IRNG* generator, uint32_t size, uint32_t precompute,
                                   uint32_t mode, IKASPrivateKey** out) {
  return MakeDSTU4145KeyAgreement<eckas::SchemeSet::kAll>(code, generator, size, precompute, mode, out);
}

int32_t CreateDSTU4145DH1KeyAgreement(uint32_t code, IRNG* generator, uint32_t size, uint32_t precompute,
                                      uint32_t mode, IKASPrivateKey** out) {
  return MakeDSTU4145KeyAgreement<eckas::SchemeSet::kDh1>(code, generator, size, precompute, mode, out);
}

}  // namespace cryptolib
