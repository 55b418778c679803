// The ECDSA and EC-GDSA signers over explicit RFC 5639 curve parameters:
// families 21 and 27 (t1, a = -3) and 26 and 38 (r1).
#include "cryptolib/ecsig/ecsig_explicit_steps.h"

namespace cryptolib {

using ecsig_factory::Arguments;
using ecsig_factory::BuildFromDomain;
using ecsig_factory::CheckScheme;
using ecsig_factory::ForSize;

// Turns a runtime family and size into a signer type fixed at compile time: the family picks t1 or
// r1, ForSize the width N, and BuildFromDomain gets the matching parameter interface, curve shape
// and creator callback.
int32_t CreateRFC5639ParamsFromCommon(uint32_t code, IRNG* generator, ICommonSystemParams* params,
                                      IDSPrivateKey** out) {
  // A null params leaves *out untouched, while a family or scheme refused further down leaves it
  // null.
  if (out == nullptr || params == nullptr) return kNullPointer;
  *out = nullptr;
  const Arguments a{code, generator, *params, out};
  const uint32_t family = CodeFamily(code);
  const bool t1 = family == kFamilyRfc5639T1 || family == kFamilyRfc5639T1Explicit;
  if (!t1 && family != kFamilyRfc5639R1 && family != kFamilyRfc5639R1Explicit) return kFamilyNotOffered;
  return ForSize<160, 192, 224, 256, 320, 384, 512>(params->GetSize(), [&](auto bits) {
    // The size travels in the type of bits, so a GetSize() of 384 can serve as the template
    // argument N = 384.
    constexpr int N = decltype(bits)::value;
    if (const int32_t s = CheckScheme(code, true); s != kOk) return s;
    const uint8_t flag = a.Precompute(false);
    // t1 is a runtime value, so both branches are compiled for each listed size and both creators
    // must accept every such N.
    if (t1)
      return BuildFromDomain<N, TBigNum<N>, IECFpParams<N>>(a, CurveShape::kSmallA, [&](const auto& d, auto& p) {
        return CreateRFC5639TParamsFromDomain<N>(d, flag, a.Mode(), p);
      });
    return BuildFromDomain<N, TBigNum<N>, IECBrSystemParams<N>>(a, CurveShape::kElementA, [&](const auto& d, auto& p) {
      return CreateRFC5639RParamsFromDomain<N>(d, flag, a.Mode(), p);
    });
  });
}

}  // namespace cryptolib
