// The key-agreement factory of the RFC 5639 curves: family 38 (brainpool r1,
// seen through IECBrSystemParams) and family 21 (brainpool t1, seen through
// IECSystemParams like the FIPS 186-3 prime curves), at 160, 192, 224, 256,
// 320, 384 and 512 bits. The r1 and t1 objects of one size are different
// classes and never pair.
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
int32_t MakeRFC5639KeyAgreement(uint32_t code, IRNG* generator, uint32_t size, uint32_t precompute,
                                uint32_t mode, IKASPrivateKey** out) {
  if (out == nullptr || generator == nullptr) return kNullPointer;
  *out = nullptr;
  const uint32_t family = CodeFamily(code);
  if (family != kFamilyRfc5639T1 && family != kFamilyRfc5639R1) return kAlgorithmNotOffered;
  const auto flag = static_cast<uint8_t>(precompute);
  const auto threads = static_cast<int32_t>(mode);
  const bool scheme = eckas::Offers(Set, CodeAlgorithm(code));
  return ForSize<160, 192, 224, 256, 320, 384, 512>(size, [&](auto bits) -> int32_t {
    constexpr int N = decltype(bits)::value;
    if (!scheme) return kAlgorithmNotOffered;
    constexpr uint32_t index = IndexOfSize<160, 192, 224, 256, 320, 384, 512>(N);
    if (family == kFamilyRfc5639T1) {
      FpParams<N> params;
      const int32_t status = CreateRFC5639TParams<N>(index, flag, threads, params);
      if (status != kOk) return status;
      return eckas::MakeSchemeObject<Set, VY_ECKAS_FP_ARGS(N)>(code, generator, std::move(params), out);
    }
    BrParams<N> params;
    const int32_t status = CreateRFC5639RParams<N>(index, flag, threads, params);
    if (status != kOk) return status;
    return eckas::MakeSchemeObject<Set, VY_ECKAS_BR_ARGS(N)>(code, generator, std::move(params), out);
  });
}

}  // namespace

int32_t CreateRFC5639KeyAgreement(uint32_t code, IRNG* generator, uint32_t size, uint32_t precompute,
                                  uint32_t mode, IKASPrivateKey** out) {
  return MakeRFC5639KeyAgreement<eckas::SchemeSet::kAll>(code, generator, size, precompute, mode, out);
}

int32_t CreateRFC5639DH1KeyAgreement(uint32_t code, IRNG* generator, uint32_t size, uint32_t precompute,
                                     uint32_t mode, IKASPrivateKey** out) {
  return MakeRFC5639KeyAgreement<eckas::SchemeSet::kDh1>(code, generator, size, precompute, mode, out);
}

}  // namespace cryptolib
