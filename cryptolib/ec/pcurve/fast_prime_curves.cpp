// The named curves' fast paths and their lookup by parameters.
#include <cstring>

#include "cryptolib/ec/pcurve/fast_path_lookup.h"
#include "cryptolib/ec/pcurve/fast_prime_curve_impl.h"

namespace cryptolib::pcurve {

namespace {

// The curve's scalar multiplications over the field product this processor
// runs best: the MULX/ADX one for the 4-limb fields where the processor has
// it (and the portable code is not forced), the portable one otherwise.
template <class Params>
const IFastPrimeCurve& Instance() {
  static const TFastPrimeCurve<Params> portable;
  if constexpr (kMulxAdxBuilt && Params::kLimbs == 4) {
    static const TFastPrimeCurve<TWithMulxAdx<Params>> mulxAdx;
    if (MulxAdxUsable()) return mulxAdx;
  }
  return portable;
}

template <class Params>
const IFastPrimeCurve* Match(const uint32_t* p, const uint32_t* a, const uint32_t* b, const uint32_t* n,
                             int words) {
  if (SameNumber<Params::kLimbs>(Params::kP, p, words) && SameNumber<Params::kLimbs>(Params::kA, a, words) &&
      SameNumber<Params::kLimbs>(Params::kB, b, words) && SameNumber<Params::kLimbs>(Params::kN, n, words))
    return &Instance<Params>();
  return nullptr;
}

}  // namespace

const IFastPrimeCurve* FindFastPrimeCurve(const uint32_t* p, const uint32_t* a, const uint32_t* b,
                                          const uint32_t* n, int words) {
  using Finder = const IFastPrimeCurve* (*)(const uint32_t*, const uint32_t*, const uint32_t*, const uint32_t*, int);
  static constexpr Finder kFinders[] = {Match<P256Params>, Match<P384Params>, Match<P521Params>,
                                        Match<BrainpoolP256r1Params>, Match<BrainpoolP256t1Params>, Match<BrainpoolP384r1Params>,
                                        Match<Secp256k1Params>};
  for (const Finder find : kFinders)
    if (const IFastPrimeCurve* curve = find(p, a, b, n, words)) return curve;
  return nullptr;
}

}  // namespace cryptolib::pcurve
