// The curve25519 ladder, point recovery and square root on the 51-bit limb
// field.
#include "cryptolib/rfc7748/x25519_fast.h"

#include <cstring>
#include <initializer_list>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/rfc7748/field25519.h"
#include "cryptolib/rfc8032/ed25519_fast.h"

namespace cryptolib {
namespace x25519_fast {

namespace {

using namespace f25519;

constexpr uint32_t kA = 486662;
constexpr uint32_t kA24 = 121665;  // (A - 2) / 4

Fe FromWords(const uint32_t w[8]) {
  uint8_t s[32];
  std::memcpy(s, w, sizeof s);
  return FromBytes(s);
}

void ToWords(const Fe& a, uint32_t w[8]) {
  uint8_t s[32];
  ToBytes(s, a);
  std::memcpy(w, s, sizeof s);
}

uint64_t MaskOf(uint64_t bit) { return 0 - bit; }

// (x2 : z2) = k P and (x3 : z3) = (k + 1) P from u of P.
void Ladder(const Fe& u, const uint32_t k[8], Fe& x2, Fe& z2, Fe& x3, Fe& z3) {
  x2 = One();
  z2 = Zero();
  x3 = u;
  z3 = One();
  uint64_t swapped = 0;
  for (int i = 255; i >= 0; --i) {
    const uint64_t bit = (k[i / 32] >> (i % 32)) & 1u;
    const uint64_t mask = MaskOf(bit ^ swapped);
    swapped = bit;
    CondSwap(x2, x3, mask);
    CondSwap(z2, z3, mask);
    const Fe a = Add(x2, z2);
    const Fe aa = Sqr(a);
    const Fe b = Sub(x2, z2);
    const Fe bb = Sqr(b);
    const Fe e = Sub(aa, bb);
    const Fe c = Add(x3, z3);
    const Fe d = Sub(x3, z3);
    const Fe da = Mul(d, a);
    const Fe cb = Mul(c, b);
    x3 = Sqr(Add(da, cb));
    z3 = Mul(Sqr(Sub(da, cb)), u);
    x2 = Mul(aa, bb);
    z2 = Mul(e, Add(aa, MulSmall(e, kA24)));
  }
  const uint64_t mask = MaskOf(swapped);
  CondSwap(x2, x3, mask);
  CondSwap(z2, z3, mask);
}

// sqrt(-486664) with the sign that maps edwards25519's base point to
// curve25519's, whose v is odd.
const Fe& MapFactor() {
  static const Fe c = [] {
    const Fe a = Neg(FromWord(kA + 2));
    Fe r = Mul(a, PowP58(a));  // a^((p + 3) / 8), a root of a or of -a
    if (EqualMask(Sqr(r), a) == 0) r = Mul(r, SqrtMinusOne());
    const uint32_t one[8] = {1};
    Fe x, y, z;
    ed25519_fast::MultiplyBaseProjective(one, x, y, z);
    const Fe vB = Mul(Mul(Mul(r, Add(z, y)), z), Invert(Mul(Sub(z, y), x)));
    if (Parity(vB) == 0) r = Neg(r);
    return r;
  }();
  return c;
}

}  // namespace

bool IsBasePoint(const uint32_t u[8], const uint32_t v[8]) {
  struct Point {
    uint32_t u[8], v[8];
  };
  static const Point base = [] {
    const uint32_t one[8] = {1};
    Point b;
    MultiplyBase(one, b.u, b.v);
    return b;
  }();
  return std::memcmp(base.u, u, sizeof base.u) == 0 && std::memcmp(base.v, v, sizeof base.v) == 0;
}

void MultiplyBase(const uint32_t k[8], uint32_t ru[8], uint32_t rv[8]) {
  Fe x, y, z;
  ed25519_fast::MultiplyBaseProjective(k, x, y, z);
  // u = (z + y) / (z - y), v = c (z + y) z / ((z - y) x); the neutral point
  // (z = y) becomes the point at infinity (0, 1).
  const Fe sum = Add(z, y), gap = Sub(z, y);
  const Fe inv = Invert(Mul(gap, x));
  Fe u = Mul(Mul(sum, x), inv);
  Fe v = Mul(Mul(Mul(MapFactor(), sum), z), inv);
  CondMove(v, One(), ZeroMask(gap));
  ToWords(u, ru);
  ToWords(v, rv);
  for (Fe* t : {&x, &y, &z, &u, &v}) SecureWipe(t, sizeof *t);
}

void LadderU(const uint32_t u[8], const uint32_t k[8], uint32_t out[8]) {
  Fe x2, z2, x3, z3;
  Ladder(FromWords(u), k, x2, z2, x3, z3);
  ToWords(Mul(x2, Invert(z2)), out);
  for (Fe* t : {&x2, &z2, &x3, &z3}) SecureWipe(t, sizeof *t);
}

// With Q = k P = (X1 : Z1), Q + P = (Xn : Zn) and P = (x, y) (Okeya and
// Sakurai):
//   v(Q) = ([(x X1 + Z1)(x Z1 + X1 + 2 A Z1) - 2 A Z1^2] Zn - (x Z1 - X1)^2 Xn)
//          / (2 y Z1^2 Zn).
// Q = infinity (Z1 = 0), Q = -P (Zn = 0) and P of order 2 (y = 0, u = 0,
// where the differential addition degenerates) are chosen by masks.
void Multiply(const uint32_t u[8], const uint32_t v[8], const uint32_t k[8], uint32_t ru[8], uint32_t rv[8]) {
  const Fe x = FromWords(u), y = FromWords(v);
  Fe x1, z1, xn, zn;
  Ladder(x, k, x1, z1, xn, zn);
  const Fe twoAZ1 = MulSmall(z1, 2 * kA);
  Fe num = Mul(Add(Mul(x, x1), z1), Add(Add(Mul(x, z1), x1), twoAZ1));
  num = Mul(Sub(num, Mul(twoAZ1, z1)), zn);
  const Fe gap = Sub(Mul(x, z1), x1);
  Fe qy = Sub(num, Mul(Sqr(gap), xn));
  const Fe s = Mul(Mul(Add(y, y), z1), zn);  // 2 y Z1 Zn
  Fe qx = Mul(x1, s);
  Fe qz = Mul(s, z1);

  const uint64_t oddK = MaskOf(k[0] & 1u);
  const uint64_t orderTwo = ZeroMask(x);
  const Fe minusY = Neg(y);
  const uint64_t toMinus = ZeroMask(zn);
  CondMove(qx, x, toMinus);
  CondMove(qy, minusY, toMinus);
  CondMove(qz, One(), toMinus);
  CondMove(qz, Zero(), ZeroMask(z1));
  const uint64_t toPlus = orderTwo & oddK;
  CondMove(qx, x, toPlus);
  CondMove(qy, y, toPlus);
  CondMove(qz, One(), toPlus);
  CondMove(qz, Zero(), orderTwo & ~oddK);

  const Fe inv = Invert(qz);
  Fe rx = Mul(qx, inv), ry = Mul(qy, inv);
  const uint64_t infinite = ZeroMask(qz);
  CondMove(rx, Zero(), infinite);
  CondMove(ry, One(), infinite);
  ToWords(rx, ru);
  ToWords(ry, rv);
  for (Fe* t : {&x1, &z1, &xn, &zn, &num, &qx, &qy, &qz, &rx, &ry}) SecureWipe(t, sizeof *t);
}

bool Decompress(const uint32_t u[8], uint32_t v[8]) {
  const Fe x = FromWords(u);
  const Fe f = Mul(Add(Mul(Add(x, FromWord(kA)), x), One()), x);
  const Fe one = One();
  if (ZeroMask(f) != 0 || EqualMask(f, one) != 0) {  // roots 0 and 1 as they are
    ToWords(f, v);
    return true;
  }
  // gamma = (2f)^((p - 5) / 8), i = 2f gamma^2, root = f gamma (i - 1).
  const Fe d = Add(f, f);
  const Fe gamma = PowP58(d);
  const Fe i = Mul(Sqr(gamma), d);
  const Fe root = Mul(Mul(f, gamma), Sub(i, one));
  if (EqualMask(Sqr(root), f) == 0) return false;
  ToWords(root, v);
  return true;
}

}  // namespace x25519_fast
}  // namespace cryptolib
