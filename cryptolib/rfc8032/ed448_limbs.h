// edwards448 as the limb-field Edwards code sees it; shared by the decoding
// (ed448_fast.cpp) and the base-point operations (ed448_base.cpp), which
// alone read the base point from the parameter table.
#pragma once

#include "cryptolib/rings/field448.h"
#include "cryptolib/ec/edwards/edwards_limbs.h"

namespace cryptolib {
namespace ed448_fast {
namespace detail {

struct Edwards448 {
  using Fe = f448::Fe;
  static constexpr int kBytes = 56;
  static constexpr int kEncodedBytes = 57;
  static constexpr int kScalarWords = 14;
  static constexpr bool kMinusOne = false;
  static Fe FromBytes(const uint8_t* s) { return f448::FromBytes(s); }
  static void ToBytes(uint8_t* s, const Fe& a) { f448::ToBytes(s, a); }
  // x = u^3 v (u^5 v^3)^((p - 3) / 4), a root when v x^2 = u.
  static bool SqrtRatio(const Fe& u, const Fe& v, Fe& x) {
    const Fe u2 = f448::Sqr(u), v3 = f448::Mul(f448::Sqr(v), v);
    const Fe u3v = f448::Mul(f448::Mul(u2, u), v);
    x = f448::Mul(u3v, f448::PowP34(f448::Mul(f448::Mul(f448::Sqr(u2), u), v3)));
    return f448::EqualMask(f448::Mul(v, f448::Sqr(x)), u) != 0;
  }
  static Fe D() { return f448::Neg(f448::FromWord(39081)); }
  static void BasePoint(Fe& x, Fe& y);
};

using Limbs = edwards_limbs::TLimbEdwards<Edwards448>;

}  // namespace detail
}  // namespace ed448_fast
}  // namespace cryptolib
