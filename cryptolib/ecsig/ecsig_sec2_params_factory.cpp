// The ECDSA signers over explicit SEC 2 k-curve parameters: families 39 and
// 40; EC-GDSA is not offered on these curves.
#include "cryptolib/ecsig/ecsig_explicit_steps.h"

namespace cryptolib {

using ecsig_factory::Arguments;
using ecsig_factory::BuildFromDomain;
using ecsig_factory::CheckScheme;
using ecsig_factory::ForSize;

// secp224k1 is held at 225 bits, the size of its order: size 224 (and, in
// family 39, 225) selects that class.
int32_t CreateSEC2ParamsFromCommon(uint32_t code, IRNG* generator, ICommonSystemParams* params,
                                   IDSPrivateKey** out) {
  if (out == nullptr || params == nullptr) return kNullPointer;
  *out = nullptr;
  const Arguments a{code, generator, *params, out};
  const uint32_t family = CodeFamily(code);
  const uint32_t size = params->GetSize();
  if ((family != kFamilySec2 && family != kFamilySec2Explicit) || (family == kFamilySec2Explicit && size == 225))
    return kKeySizeNotOffered;
  return ForSize<192, 225, 256>(size == 224 ? 225 : size, [&](auto bits) {
    constexpr int N = decltype(bits)::value;
    if (const int32_t s = CheckScheme(code, false); s != kOk) return s;
    const uint8_t flag = a.Precompute(false);
    return BuildFromDomain<N, TBigNum<N>, IKCSystemParams<N>, false>(a, CurveShape::kKoblitz, [&](const auto& d, auto& p) {
      return CreateSEC2ParamsFromDomain<N>(d, flag, a.Mode(), p);
    });
  });
}

}  // namespace cryptolib
