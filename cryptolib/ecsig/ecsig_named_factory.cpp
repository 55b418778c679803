// The ECDSA and EC-GDSA signer factories of the named curves, which the
// signature dispatcher routes families 19 and 20 (FIPS 186-3 binary and
// prime curves), 21 and 38 (RFC 5639 t1 and r1) and 39 (SEC 2 k-curves) to.
//
// Arguments: (code, generator, curve size in bits, precompute flag 0 or 1,
// threading mode 0, 1 or 4, out). The group of P-256, P-521, B-283 and
// B-571 always gets its fixed-base table. Every check comes before anything
// is built: family (kFamilyNotOffered), size (kKeySizeNotOffered), scheme
// (kAlgorithmNotOffered: EC-GDSA is not offered on the binary curves nor
// on the k-curves), then the parameter object's own checks of the flag and
// mode (kParamOutOfRange).
#include "cryptolib/ecsig/ecsig_factory_steps.h"

namespace cryptolib {
namespace {

using ecsig_factory::CheckScheme;
using ecsig_factory::ForSize;
using ecsig_factory::MakeSigner;

// The flag and mode as the parameter creators take them.
uint8_t Flag(uint32_t precompute) { return precompute > 0xFF ? 0xFF : static_cast<uint8_t>(precompute); }

}  // namespace

int32_t CreateFIPS1863Signature(uint32_t code, IRNG* generator, uint32_t size, uint32_t precompute,
                                uint32_t mode, IDSPrivateKey** out) {
  if (out == nullptr) return kNullPointer;
  *out = nullptr;
  const auto threads = static_cast<int32_t>(mode);
  switch (CodeFamily(code)) {
    case kFamilyFips1863Prime:
      return ForSize<192, 224, 256, 384, 521>(size, [&](auto bits) {
        constexpr int N = decltype(bits)::value;
        if (const int32_t s = CheckScheme(code, true); s != kOk) return s;
        const uint8_t flag = N == 256 || N == 521 ? 1 : Flag(precompute);
        FpParams<N> params;
        const int32_t status =
            CreateFIPS1863FpParams<N>(IndexOfSize<192, 224, 256, 384, 521>(N), flag, threads, params);
        return MakeSigner<N, TBigNum<N>>(status, code, generator, std::move(params), out);
      });
    case kFamilyFips1863Binary:
      return ForSize<163, 233, 283, 409, 571>(size, [&](auto bits) {
        constexpr int m = decltype(bits)::value;
        if (const int32_t s = CheckScheme(code, false); s != kOk) return s;
        const uint8_t flag = m == 283 || m == 571 ? 1 : Flag(precompute);
        F2mParams<m> params;
        const int32_t status =
            CreateFIPS1863F2mParams<m>(IndexOfSize<163, 233, 283, 409, 571>(m), flag, threads, 0, params);
        return MakeSigner<m, TBigPoly<m>>(status, code, generator, std::move(params), out);
      });
    default:
      return kFamilyNotOffered;
  }
}

int32_t CreateRFC5639Signature(uint32_t code, IRNG* generator, uint32_t size, uint32_t precompute, uint32_t mode,
                               IDSPrivateKey** out) {
  if (out == nullptr) return kNullPointer;
  *out = nullptr;
  const uint32_t family = CodeFamily(code);
  if (family != kFamilyRfc5639T1 && family != kFamilyRfc5639R1) return kFamilyNotOffered;
  const auto threads = static_cast<int32_t>(mode);
  return ForSize<160, 192, 224, 256, 320, 384, 512>(size, [&](auto bits) {
    constexpr int N = decltype(bits)::value;
    if (const int32_t s = CheckScheme(code, true); s != kOk) return s;
    constexpr uint32_t index = IndexOfSize<160, 192, 224, 256, 320, 384, 512>(N);
    if (family == kFamilyRfc5639T1) {
      FpParams<N> params;
      const int32_t status = CreateRFC5639TParams<N>(index, Flag(precompute), threads, params);
      return MakeSigner<N, TBigNum<N>>(status, code, generator, std::move(params), out);
    }
    BrParams<N> params;
    const int32_t status = CreateRFC5639RParams<N>(index, Flag(precompute), threads, params);
    return MakeSigner<N, TBigNum<N>>(status, code, generator, std::move(params), out);
  });
}

// secp224k1 (size 224 or 225) is held at 225 bits, the size of its order.
int32_t CreateSEC2Signature(uint32_t code, IRNG* generator, uint32_t size, uint32_t precompute, uint32_t mode,
                            IDSPrivateKey** out) {
  if (out == nullptr) return kNullPointer;
  *out = nullptr;
  if (CodeFamily(code) != kFamilySec2) return kKeySizeNotOffered;
  return ForSize<192, 225, 256>(size == 224 ? 225 : size, [&](auto bits) {
    constexpr int N = decltype(bits)::value;
    if (const int32_t s = CheckScheme(code, false); s != kOk) return s;
    KCParams<N> params;
    const int32_t status =
        CreateSEC2Params<N>(IndexOfSize<192, 225, 256>(N), Flag(precompute), static_cast<int32_t>(mode), params);
    return MakeSigner<N, TBigNum<N>, IKCSystemParams<N>, false>(status, code, generator, std::move(params), out);
  });
}

}  // namespace cryptolib
