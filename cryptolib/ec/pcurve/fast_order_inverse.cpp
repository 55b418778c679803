// The named curves' order fields: the inversion (TMontField::Inverse), the
// reduction and the signing equations in Montgomery form.
#include "cryptolib/ec/pcurve/fast_order_inverse.h"

#include <initializer_list>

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
  static constexpr int kWords = 2 * L;

 public:
  int Words() const override { return kWords; }

  void Invert(const uint32_t* k, uint32_t* r) const override {
    Fe a;
    F::FromWords(k, a);
    F::Inverse(a, a);
    F::ToWords(a, r);
    SecureWipe(&a, sizeof a);
  }

  void Reduce(const uint32_t* a, int words, uint32_t* r) const override {
    Fe t;
    FromNumber(a, words, t);
    F::ToWords(t, r);
    SecureWipe(&t, sizeof t);
  }

  void EcdsaS(const uint32_t* e, const uint32_t* r, const uint32_t* d, int dWords, const uint32_t* k,
              uint32_t* s) const override {
    Equation q(e, r, d, dWords, k);
    F::Inverse(q.k, q.k);
    F::Mul(q.r, q.d, q.t);  // (e + r d) k^-1
    F::Add(q.t, q.e, q.t);
    F::Mul(q.t, q.k, q.t);
    F::ToWords(q.t, s);
  }

  void EcgdsaS(const uint32_t* e, const uint32_t* r, const uint32_t* d, int dWords, const uint32_t* k,
               uint32_t* s) const override {
    Equation q(e, r, d, dWords, k);
    F::Mul(q.k, q.r, q.t);  // (k r - e) d
    F::Sub(q.t, q.e, q.t);
    F::Mul(q.t, q.d, q.t);
    F::ToWords(q.t, s);
  }

  void VerifierMultipliers(const uint32_t* e, const uint32_t* a, const uint32_t* b, uint32_t* u1,
                           uint32_t* u2) const override {
    // w = a^-1 R, the Montgomery form of the inverse: its product with a
    // plain residue x is x a^-1 itself, so e and b enter and u1 and u2
    // leave as they are, without conversions.
    Fe w;
    F::FromWords(a, w);
    F::Inverse(w, w);
    PlainTimes(e, w, u1);
    PlainTimes(b, w, u2);
  }

 private:
  // A signing equation's operands in Montgomery form and its working value,
  // wiped when it ends.
  struct Equation {
    Equation(const uint32_t* ew, const uint32_t* rw, const uint32_t* dw, int dWords, const uint32_t* kw) {
      F::FromWords(ew, e);
      F::FromWords(rw, r);
      FromNumber(dw, dWords, d);
      F::FromWords(kw, k);
    }
    ~Equation() {
      for (Fe* v : {&e, &r, &d, &k, &t}) SecureWipe(v, sizeof *v);
    }
    Fe e, r, d, k, t;
  };

  // r = x w / R mod n for x given as words below n.
  static void PlainTimes(const uint32_t* x, const Fe& w, uint32_t* r) {
    Fe t;
    LimbsFromWords<L>(x, t.v);
    F::Mul(t, w, t);
    LimbsToWords<L>(t.v, r);
  }

  // The Montgomery form of a mod n for a of `words` words (at most
  // kWords + 1): the low kWords words below R = 2^(64L) enter by the
  // product with R^2 as any residue does; a top word h enters as h R mod n,
  // whose Montgomery form is h times R^3 by the product.
  static void FromNumber(const uint32_t* a, int words, Fe& r) {
    uint32_t low[kWords] = {};
    for (int i = 0; i < kWords && i < words; ++i) low[i] = a[i];
    F::FromWords(low, r);
    Fe high{}, r3, term;
    high.v[0] = words > kWords ? a[kWords] : 0u;
    for (int i = 0; i < L; ++i) r3.v[i] = F::kR3[i];
    F::Mul(high, r3, term);
    F::Add(r, term, r);
    SecureWipe(low, sizeof low);
    SecureWipe(&high, sizeof high);
    SecureWipe(&term, sizeof term);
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
