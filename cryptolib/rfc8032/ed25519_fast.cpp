// edwards25519 on the 51-bit limb field.
#include "cryptolib/rfc8032/ed25519_fast.h"

#include "cryptolib/rfc8032/edwards_limbs.h"

namespace cryptolib {
namespace ed25519_fast {

namespace {

using namespace f25519;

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
    const Fe v3 = Mul(Sqr(v), v);
    const Fe v7 = Mul(Sqr(v3), v);
    x = Mul(Mul(u, v3), PowP58(Mul(u, v7)));
    const Fe vx2 = Mul(v, Sqr(x));
    if (EqualMask(vx2, u) != 0) return true;
    if (EqualMask(vx2, Neg(u)) == 0) return false;
    static const Fe sqrtM1 = SqrtMinusOne();
    x = Mul(x, sqrtM1);
    return true;
  }
  // d = -121665 / 121666.
  static Fe D() { return Neg(Mul(FromWord(121665), Invert(FromWord(121666)))); }
  // y = 4 / 5, x even.
  static void BasePoint(Fe& x, Fe& y) {
    y = Mul(FromWord(4), Invert(FromWord(5)));
    const Fe y2 = Sqr(y);
    SqrtRatio(Sub(y2, One()), Add(Mul(D(), y2), One()), x);
    if (Parity(x) != 0) x = Neg(x);
  }
};

using Limbs = edwards_limbs::TLimbEdwards<Edwards25519>;

}  // namespace

bool IsCurve(const uint32_t p[9], const uint32_t d[9]) { return IsPrime(p) && Limbs::IsCurveD(d) && d[8] == 0; }

bool IsBasePoint(const uint32_t x[8], const uint32_t y[8]) { return Limbs::IsBasePoint(x, y); }

void MultiplyBaseProjective(const uint32_t k[8], Fe& x, Fe& y, Fe& z) { Limbs::MultiplyBaseProjective(k, x, y, z); }

void MultiplyBase(const uint32_t k[8], uint32_t x[8], uint32_t y[8]) { Limbs::MultiplyBase(k, x, y); }

bool CheckSignature(const uint32_t s[8], const uint32_t k[8], const uint32_t ax[8], const uint32_t ay[8],
                    const uint32_t rx[8], const uint32_t ry[8]) {
  return Limbs::CheckSignature(s, k, ax, ay, rx, ry);
}

bool Decode(const uint8_t in[32], uint32_t x[8], uint32_t y[8]) { return Limbs::Decode(in, x, y); }

}  // namespace ed25519_fast
}  // namespace cryptolib
