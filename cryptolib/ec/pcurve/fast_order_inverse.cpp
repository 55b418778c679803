// The named curves' order fields and their inversion by Fermat's theorem
// (TMontField::Inverse).
#include "cryptolib/ec/pcurve/fast_order_inverse.h"

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/ec/pcurve/curve_params.h"
#include "cryptolib/ec/pcurve/fast_path_lookup.h"
#include "cryptolib/ec/pcurve/mont_field.h"

namespace cryptolib::pcurve {

namespace {

// The field of the curve's order n (and the curve's choice of product).
template <class Params>
struct TOrderTraits {
  static constexpr int kLimbs = Params::kLimbs;
  static constexpr LimbArray<kLimbs> kP = Params::kN;
  static constexpr bool kMulxAdx = mont_detail::TakesMulxAdx<Params>::value;
};

template <class Params>
class TFastOrderInverse final : public IFastOrderInverse {
  using F = TMontField<TOrderTraits<Params>>;
  using Fe = typename F::Element;
  static constexpr int L = Params::kLimbs;

 public:
  int Words() const override { return 2 * L; }

  void Invert(const uint32_t* k, uint32_t* r) const override {
    Fe a;
    F::FromWords(k, a);
    F::Inverse(a, a);
    F::ToWords(a, r);
    SecureWipe(&a, sizeof a);
  }
};

// The order's inversion over the product this processor runs (as the
// curves choose theirs).
template <class Params>
const IFastOrderInverse& Instance() {
  static const TFastOrderInverse<Params> portable;
  if constexpr (kMulxAdxBuilt && Params::kLimbs == 4) {
    static const TFastOrderInverse<TWithMulxAdx<Params>> mulxAdx;
    if (MulxAdxUsable()) return mulxAdx;
  }
  return portable;
}

template <class Params>
const IFastOrderInverse* Match(const uint32_t* n, int words) {
  return SameNumber<Params::kLimbs>(Params::kN, n, words) ? &Instance<Params>() : nullptr;
}

}  // namespace

const IFastOrderInverse* FindFastOrderInverse(const uint32_t* n, int words) {
  using Finder = const IFastOrderInverse* (*)(const uint32_t*, int);
  // brainpoolP256t1 shares brainpoolP256r1's order.
  static constexpr Finder kFinders[] = {Match<P256Params>, Match<P384Params>, Match<P521Params>,
                                        Match<BrainpoolP256r1Params>, Match<BrainpoolP384r1Params>,
                                        Match<Secp256k1Params>};
  for (const Finder find : kFinders)
    if (const IFastOrderInverse* inverse = find(n, words)) return inverse;
  return nullptr;
}

}  // namespace cryptolib::pcurve
