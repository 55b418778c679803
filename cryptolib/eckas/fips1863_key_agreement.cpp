// The key-agreement factory of the FIPS 186-3 curves: family 20 (P-192,
// P-224, P-256, P-384, P-521) and family 19 (B-163, B-233, B-283, B-409,
// B-571). One parameter object per call, shared by the new private-side
// object and everything made from it, and the scheme class the code's low
// byte names.
//
// Statuses: kNullPointer for a null out or generator (out untouched);
// kFamilyNotOffered for another family; kKeySizeNotOffered for a size the
// family lacks; the parameter object's kParamOutOfRange for a thread mode
// other than 0, 1 or 4; kAlgorithmNotOffered for a scheme byte outside 0x40
// to 0x48; kNotCreated when memory ran out.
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
int32_t MakeFIPS1863KeyAgreement(uint32_t code, IRNG* generator, uint32_t size, uint32_t precompute,
                                 uint32_t mode, IKASPrivateKey** out) {
  if (out == nullptr || generator == nullptr) return kNullPointer;
  *out = nullptr;
  // Only the low byte of the flag counts; any non-zero value asks for the
  // fixed-base table, which the curves with a stored table always get.
  const bool asked = (precompute & 0xFF) != 0;
  const auto threads = static_cast<int32_t>(mode);
  const bool scheme = eckas::Offers(Set, CodeAlgorithm(code));
  switch (CodeFamily(code)) {
    case kFamilyFips1863Prime:
      return ForSize<192, 224, 256, 384, 521>(size, [&](auto bits) -> int32_t {
        constexpr int N = decltype(bits)::value;
        if (!scheme) return kAlgorithmNotOffered;
        const uint8_t flag = N == 256 || N == 521 || asked ? 1 : 0;
        FpParams<N> params;
        const int32_t status =
            CreateFIPS1863FpParams<N>(IndexOfSize<192, 224, 256, 384, 521>(N), flag, threads, params);
        if (status != kOk) return status;
        return eckas::MakeSchemeObject<Set, VY_ECKAS_FP_ARGS(N)>(code, generator, std::move(params), out);
      });
    case kFamilyFips1863Binary:
      return ForSize<163, 233, 283, 409, 571>(size, [&](auto bits) -> int32_t {
        constexpr int m = decltype(bits)::value;
        if (!scheme) return kAlgorithmNotOffered;
        const uint8_t flag = m == 283 || m == 571 || asked ? 1 : 0;
        F2mParams<m> params;
        const int32_t status =
            CreateFIPS1863F2mParams<m>(IndexOfSize<163, 233, 283, 409, 571>(m), flag, threads, 0, params);
        if (status != kOk) return status;
        return eckas::MakeSchemeObject<Set, VY_ECKAS_BINARY_ARGS(m)>(code, generator, std::move(params), out);
      });
    default:
      return kFamilyNotOffered;
  }
}

}  // namespace

int32_t CreateFIPS1863KeyAgreement(uint32_t code, IRNG* generator, uint32_t size, uint32_t precompute,
                                   uint32_t mode, IKASPrivateKey** out) {
  return MakeFIPS1863KeyAgreement<eckas::SchemeSet::kAll>(code, generator, size, precompute, mode, out);
}

int32_t CreateFIPS1863DH1KeyAgreement(uint32_t code, IRNG* generator, uint32_t size, uint32_t precompute,
                                      uint32_t mode, IKASPrivateKey** out) {
  return MakeFIPS1863KeyAgreement<eckas::SchemeSet::kDh1>(code, generator, size, precompute, mode, out);
}

}  // namespace cryptolib
