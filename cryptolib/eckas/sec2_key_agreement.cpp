// The key-agreement factory of the SEC 2 k-curves (family 39): secp192k1,
// secp224k1 (size 224 or 225) and secp256k1, seen through IKCSystemParams.
// secp224k1 is held at 225 bits, the size of its order: every 225-bit scalar
// below the order is a key, MQV's half length is 113 bits, and keys,
// coordinates and secret values take 29 bytes.
//
// Statuses: kNullPointer for a null out or generator (out untouched);
// kAlgorithmNotOffered for another family or a scheme byte outside 0x40 to
// 0x48; kKeySizeNotOffered for another size; the parameter object's
// kParamOutOfRange for a precompute flag (low byte) other than 0 or 1 or a
// thread mode other than 0, 1 or 4; kNotCreated when memory ran out.
// Its DH1 form makes the ECKAS-DH1 class alone and refuses the other
// schemes' bytes with kAlgorithmNotOffered (CreateDH1KeyAgreement).
#include <memory>
#include <utility>

#include "cryptolib/common/for_size.h"
#include "cryptolib/common/status.h"
#include "cryptolib/eckas/eckas_curve_instances.h"
#include "cryptolib/eckas/eckas_factory_steps.h"
#include "cryptolib/ecparams/curve_params.h"
#include "cryptolib/front/asym_dispatch.h"

namespace cryptolib {

namespace {

template <eckas::SchemeSet Set>
int32_t MakeSEC2KeyAgreement(uint32_t code, IRNG* generator, uint32_t size, uint32_t precompute, uint32_t mode,
                             IKASPrivateKey** out) {
  if (out == nullptr || generator == nullptr) return kNullPointer;
  *out = nullptr;
  if (CodeFamily(code) != kFamilySec2) return kAlgorithmNotOffered;
  const auto flag = static_cast<uint8_t>(precompute);
  const auto threads = static_cast<int32_t>(mode);
  const bool scheme = eckas::Offers(Set, CodeAlgorithm(code));
  return ForSize<192, 225, 256>(size == 224 ? 225 : size, [&](auto bits) -> int32_t {
    constexpr int N = decltype(bits)::value;
    if (!scheme) return kAlgorithmNotOffered;
    KCParams<N> params;
    const int32_t status = CreateSEC2Params<N>(IndexOfSize<192, 225, 256>(N), flag, threads, params);
    if (status != kOk) return status;
    return eckas::MakeSchemeObject<Set, VY_ECKAS_KC_ARGS(N)>(code, generator, std::move(params), out);
  });
}

}  // namespace

int32_t CreateSEC2KeyAgreement(uint32_t code, IRNG* generator, uint32_t size, uint32_t precompute, uint32_t mode,
                               IKASPrivateKey** out) {
  return MakeSEC2KeyAgreement<eckas::SchemeSet::kAll>(code, generator, size, precompute, mode, out);
}

int32_t CreateSEC2DH1KeyAgreement(uint32_t code, IRNG* generator, uint32_t size, uint32_t precompute, uint32_t mode,
                                  IKASPrivateKey** out) {
  return MakeSEC2KeyAgreement<eckas::SchemeSet::kDh1>(code, generator, size, precompute, mode, out);
}

}  // namespace cryptolib
