// curve448 on the 56-bit limb field.
#include "cryptolib/rfc7748/x448_fast.h"

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/ec/edwards/montgomery_limbs.h"
#include "cryptolib/ec/pcurve/divstep_inverse.h"
#include "cryptolib/ec/pcurve/mont_field.h"
#include "cryptolib/rings/field448.h"

namespace cryptolib {
namespace x448_fast {

namespace {

struct Curve448 {
  using Fe = f448::Fe;
  static constexpr int kBytes = 56;
  static constexpr uint32_t kA = 156326;
  // (A - 2) / 4 = (156326 - 2) / 4 = 39081, the curve constant in the form the ladder's doubling
  // step uses.
  static constexpr uint32_t kA24 = 39081;
  static Fe FromBytes(const uint8_t* s) { return f448::FromBytes(s); }
  static void ToBytes(uint8_t* s, const Fe& a) { f448::ToBytes(s, a); }
  static Fe LadderAdd(const Fe& a, const Fe& b) { return f448::Add(a, b); }
  static Fe LadderSub(const Fe& a, const Fe& b) { return f448::Sub(a, b); }
  // p = 3 (mod 4): root = f^((p + 1) / 4).
  static bool SquareRoot(const Fe& f, Fe& root) {
    root = f448::PowP14(f);
    // As p = 3 (mod 4), root^2 is f when f is a square and -f when it is not, so squaring back
    // tells the two apart. root is written in both cases and means nothing when this returns
    // false.
    return f448::EqualMask(f448::Sqr(root), f) != 0;
  }
};

using Limbs = montgomery_limbs::TLimbMontgomery<Curve448>;

constexpr int kOrderLimbs = 7;
using OrderInverse = pcurve::TDivstepInverse<kOrderLimbs>;
constexpr pcurve::LimbArray<kOrderLimbs> kOrder = pcurve::FromHex<kOrderLimbs>(
    "3fffffffffffffffffffffffffffffffffffffffffffffffffffffff7cca23e9c44edb49aed63690216cc2728dc58f552378c292ab5844f3");
constexpr OrderInverse::Modulus kOrderModulus =
    OrderInverse::MakeModulus(kOrder, pcurve::mont_detail::NegInverse(kOrder[0]));

}  // namespace

void LadderU(const uint32_t u[14], const uint32_t k[14], uint32_t out[14]) { Limbs::LadderU(u, k, out); }

void Multiply(const uint32_t u[14], const uint32_t v[14], const uint32_t k[14], uint32_t ru[14], uint32_t rv[14]) {
  Limbs::Multiply(u, v, k, ru, rv);
}

bool Decompress(const uint32_t u[14], uint32_t v[14]) { return Limbs::Decompress(u, v); }

bool IsOrder(const uint32_t* w, int words) {
  for (int i = 0; i < words; ++i) {
    // Each 64-bit limb covers two words, low half first: word 3 is compared with kOrder[1] >> 32.
    // Words from 14 up must be zero.
    const uint32_t expected = i < 2 * kOrderLimbs ? uint32_t(kOrder[i / 2] >> (32 * (i % 2))) : 0u;
    if (w[i] != expected) return false;
  }
  // With fewer than 14 words the loop can match just the low part of n, so a short input is
  // refused here.
  return words >= 2 * kOrderLimbs;
}

void InvertOrder(const uint32_t a[14], uint32_t r[14]) {
  pcurve::Limb x[kOrderLimbs];
  for (int i = 0; i < kOrderLimbs; ++i) x[i] = a[2 * i] | pcurve::Limb(a[2 * i + 1]) << 32;
  // The inversion runs in place: x holds a before the call and its inverse after it.
  OrderInverse::Invert(x, kOrderModulus, x);
  for (int i = 0; i < 14; ++i) r[i] = uint32_t(x[i / 2] >> (32 * (i % 2)));
  // Either value may be secret, so the limbs are cleared once r has been written; clearing r is
  // left to the caller.
  SecureWipe(x, sizeof x);
}

}  // namespace x448_fast
}  // namespace cryptolib
