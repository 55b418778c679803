// The named curves' order fields and their inversion by Fermat's theorem.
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
  static constexpr int kWindow = 4;
  static constexpr int kDigits = 64 * L / kWindow;

  // n - 2 (n is odd and far above 2).
  static constexpr LimbArray<L> Exponent() {
    LimbArray<L> two{};
    two[0] = 2;
    LimbArray<L> e{};
    SubLimbs<L>(Params::kN.data(), two.data(), e.data());
    return e;
  }
  static constexpr LimbArray<L> kExponent = Exponent();

  static int Digit(int i) { return static_cast<int>(kExponent[i / 16] >> (4 * (i % 16)) & 0xf); }

 public:
  int Words() const override { return 2 * L; }

  void Invert(const uint32_t* k, uint32_t* r) const override {
    Fe powers[1 << kWindow];  // k^0 ... k^15
    powers[0] = F::One();
    F::FromWords(k, powers[1]);
    for (int i = 2; i < (1 << kWindow); ++i) F::Mul(powers[i - 1], powers[1], powers[i]);
    int top = kDigits - 1;
    while (Digit(top) == 0) --top;
    Fe acc = powers[Digit(top)];
    for (int i = top - 1; i >= 0; --i) {
      for (int s = 0; s < kWindow; ++s) F::Sqr(acc, acc);
      if (Digit(i) != 0) F::Mul(acc, powers[Digit(i)], acc);
    }
    F::ToWords(acc, r);
    SecureWipe(powers, sizeof powers);
    SecureWipe(&acc, sizeof acc);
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
