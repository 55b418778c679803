// The ECDSA and EC-GDSA signers over explicit FIPS 186-3 curve parameters:
// families 19 and 20 (binary and prime curves over the standard field of the
// size; P-256, P-521, B-283 and B-571 always get their fixed-base table) and
// 24 and 25 (over any field of the size).
#include "cryptolib/ecsig/ecsig_explicit_steps.h"

namespace cryptolib {

using ecsig_factory::Arguments;
using ecsig_factory::BuildFromDomain;
using ecsig_factory::CheckScheme;
using ecsig_factory::ForSize;

int32_t CreateFIPS1863ParamsFromCommon(uint32_t code, IRNG* generator, ICommonSystemParams* params,
                                       IDSPrivateKey** out) {
  if (out == nullptr || params == nullptr) return kNullPointer;
  *out = nullptr;
  const Arguments a{code, generator, *params, out};
  const uint32_t family = CodeFamily(code);
  switch (family) {
    case kFamilyFips1863Prime:
    case kFamilyFips1863PrimeExplicit:
      return ForSize<192, 224, 256, 384, 521>(params->GetSize(), [&](auto bits) {
        constexpr int N = decltype(bits)::value;
        if (const int32_t s = CheckScheme(code, true); s != kOk) return s;
        const bool standard = family == kFamilyFips1863Prime;
        const uint8_t flag = a.Precompute(standard && (N == 256 || N == 521));
        return BuildFromDomain<N, TBigNum<N>, IECFpParams<N>>(a, CurveShape::kSmallA, [&](const auto& d, auto& p) {
          return CreateFIPS1863FpParamsFromDomain<N>(d, standard, flag, a.Mode(), p);
        });
      });
    case kFamilyFips1863Binary:
    case kFamilyFips1863BinaryExplicit:
      return ForSize<163, 233, 283, 409, 571>(params->GetSize(), [&](auto bits) {
        constexpr int m = decltype(bits)::value;
        if (const int32_t s = CheckScheme(code, true); s != kOk) return s;
        const bool standard = family == kFamilyFips1863Binary;
        const uint8_t flag = a.Precompute(standard && (m == 283 || m == 571));
        return BuildFromDomain<m, TBigPoly<m>, IECF2mParams<m>>(a, CurveShape::kSmallA, [&](const auto& d, auto& p) {
          return CreateFIPS1863F2mParamsFromDomain<m>(d, standard, flag, a.Mode(), 0, p);
        });
      });
    default:
      return kFamilyNotOffered;
  }
}

}  // namespace cryptolib
