// edwards25519 as the limb-field Edwards code sees it; shared by the
// signature code and by X25519's key generation, which maps its base
// multiples to curve25519.
#pragma once

#include "cryptolib/ec/edwards/edwards_limbs.h"
#include "cryptolib/rings/field25519.h"

namespace cryptolib {
namespace ed25519_limbs {

struct Edwards25519 {
  using Fe = f25519::Fe;
  static constexpr int kBytes = 32;
  static constexpr int kEncodedBytes = 32;
  static constexpr int kScalarWords = 8;
  static constexpr bool kMinusOne = true;
  static Fe FromBytes(const uint8_t* s) { return f25519::FromBytes(s); }
  static void ToBytes(uint8_t* s, const Fe& a) { f25519::ToBytes(s, a); }
  // x = u v^3 (u v^7)^((p - 5) / 8); v x^2 = -u asks for x sqrt(-1).
  static bool SqrtRatio(const Fe& u, const Fe& v, Fe& x) {
    const Fe v3 = f25519::Mul(f25519::Sqr(v), v);
    const Fe v7 = f25519::Mul(f25519::Sqr(v3), v);
    x = f25519::Mul(f25519::Mul(u, v3), f25519::PowP58(f25519::Mul(u, v7)));
    const Fe vx2 = f25519::Mul(v, f25519::Sqr(x));
    if (f25519::EqualMask(vx2, u) != 0) return true;
    if (f25519::EqualMask(vx2, f25519::Neg(u)) == 0) return false;
    static const Fe sqrtM1 = f25519::SqrtMinusOne();
    x = f25519::Mul(x, sqrtM1);
    return true;
  }
  // d = -121665 / 121666.
  static Fe D() { return f25519::Neg(f25519::Mul(f25519::FromWord(121665), f25519::Invert(f25519::FromWord(121666)))); }
  // y = 4 / 5, x even.
  static void BasePoint(Fe& x, Fe& y) {
    y = f25519::Mul(f25519::FromWord(4), f25519::Invert(f25519::FromWord(5)));
    const Fe y2 = f25519::Sqr(y);
    SqrtRatio(f25519::Sub(y2, f25519::One()), f25519::Add(f25519::Mul(D(), y2), f25519::One()), x);
    if (f25519::Parity(x) != 0) x = f25519::Neg(x);
  }
};

using Limbs = edwards_limbs::TLimbEdwards<Edwards25519>;

}  // namespace ed25519_limbs
}  // namespace cryptolib
