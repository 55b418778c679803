// The RFC 7748 ladder, the recovery of v and the square root of point
// decoding on a limb field, shared by curve25519 and curve448. Curve names
// the field element Fe (its arithmetic found with it), kBytes, kA, kA24 =
// (A - 2) / 4, FromBytes, ToBytes, SquareRoot, and LadderAdd and LadderSub,
// the ladder step's sums and differences, which a field may leave uncarried
// where only products take them; it may name a Ladder of its own, which then
// replaces the limb field's. Coordinates and scalars are little-endian
// 32-bit words, coordinates below p on input and canonical on output.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/rings/limb_words.h"

namespace cryptolib {
namespace montgomery_limbs {

template <class Curve>
class TLimbMontgomery : public TLimbWords<Curve> {
 public:
  using Fe = typename Curve::Fe;
  static constexpr int kWords = Curve::kBytes / 4;

  using Words = TLimbWords<Curve>;
  using Words::FromWords;
  using Words::Small;
  using Words::ToWords;

  // u of k P from u of P over every bit of k's kWords words, 0 for the point
  // at infinity.
  static void LadderU(const uint32_t* u, const uint32_t* k, uint32_t* out) {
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
  // where the differential addition degenerates) are chosen by masks; the
  // point at infinity comes out as (0, 1).
  static void Multiply(const uint32_t* u, const uint32_t* v, const uint32_t* k, uint32_t* ru, uint32_t* rv) {
    const Fe x = FromWords(u), y = FromWords(v), one = Small(1), zero{};
    Fe x1, z1, xn, zn;
    Ladder(x, k, x1, z1, xn, zn);
    const Fe twoAZ1 = MulSmall(z1, 2 * Curve::kA);
    Fe num = Mul(Add(Mul(x, x1), z1), Add(Add(Mul(x, z1), x1), twoAZ1));
    num = Mul(Sub(num, Mul(twoAZ1, z1)), zn);
    const Fe gap = Sub(Mul(x, z1), x1);
    Fe qy = Sub(num, Mul(Sqr(gap), xn));
    const Fe s = Mul(Mul(Add(y, y), z1), zn);  // 2 y Z1 Zn
    Fe qx = Mul(x1, s);
    Fe qz = Mul(s, z1);

    const uint64_t oddK = 0 - static_cast<uint64_t>(k[0] & 1u);
    const uint64_t orderTwo = ZeroMask(x);
    const uint64_t toMinus = ZeroMask(zn);
    CondMove(qx, x, toMinus);
    CondMove(qy, Neg(y), toMinus);
    CondMove(qz, one, toMinus);
    CondMove(qz, zero, ZeroMask(z1));
    const uint64_t toPlus = orderTwo & oddK;
    CondMove(qx, x, toPlus);
    CondMove(qy, y, toPlus);
    CondMove(qz, one, toPlus);
    CondMove(qz, zero, orderTwo & ~oddK);

    const Fe inv = Invert(qz);
    Fe rx = Mul(qx, inv), ry = Mul(qy, inv);
    const uint64_t infinite = ZeroMask(qz);
    CondMove(rx, zero, infinite);
    CondMove(ry, one, infinite);
    ToWords(rx, ru);
    ToWords(ry, rv);
    for (Fe* t : {&x1, &z1, &xn, &zn, &num, &qx, &qy, &qz, &rx, &ry}) SecureWipe(t, sizeof *t);
  }

  // v with v^2 = u^3 + A u^2 + u as the curve's square root picks it; false
  // for a u of the twist.
  static bool Decompress(const uint32_t* u, uint32_t* v) {
    const Fe x = FromWords(u);
    const Fe f = Mul(Add(Mul(Add(x, Small(Curve::kA)), x), Small(1)), x);
    Fe root;
    if (!Curve::SquareRoot(f, root)) return false;
    ToWords(root, v);
    return true;
  }

 private:
  // (x2 : z2) = k P and (x3 : z3) = (k + 1) P from u of P: by the curve's
  // own ladder where it names one (the same steps on other arithmetic), by
  // the limb field's otherwise.
  static void Ladder(const Fe& u, const uint32_t* k, Fe& x2, Fe& z2, Fe& x3, Fe& z3) {
    if constexpr (requires { Curve::Ladder(u, k, x2, z2, x3, z3); })
      Curve::Ladder(u, k, x2, z2, x3, z3);
    else
      LimbLadder(u, k, x2, z2, x3, z3);
  }

  static void LimbLadder(const Fe& u, const uint32_t* k, Fe& x2, Fe& z2, Fe& x3, Fe& z3) {
    x2 = Small(1);
    z2 = Fe{};
    x3 = u;
    z3 = Small(1);
    uint64_t swapped = 0;
    for (int i = 32 * kWords - 1; i >= 0; --i) {
      const uint64_t bit = (k[i / 32] >> (i % 32)) & 1u;
      const uint64_t mask = 0 - (bit ^ swapped);
      swapped = bit;
      CondSwap(x2, x3, mask);
      CondSwap(z2, z3, mask);
      // Every sum and difference below is an operand of a product only.
      const Fe a = Curve::LadderAdd(x2, z2);
      const Fe aa = Sqr(a);
      const Fe b = Curve::LadderSub(x2, z2);
      const Fe bb = Sqr(b);
      const Fe e = Curve::LadderSub(aa, bb);
      const Fe c = Curve::LadderAdd(x3, z3);
      const Fe d = Curve::LadderSub(x3, z3);
      const Fe da = Mul(d, a);
      const Fe cb = Mul(c, b);
      x3 = Sqr(Curve::LadderAdd(da, cb));
      z3 = Mul(Sqr(Curve::LadderSub(da, cb)), u);
      x2 = Mul(aa, bb);
      z2 = Mul(e, Curve::LadderAdd(aa, MulSmall(e, Curve::kA24)));
    }
    const uint64_t mask = 0 - swapped;
    CondSwap(x2, x3, mask);
    CondSwap(z2, z3, mask);
  }
};

}  // namespace montgomery_limbs
}  // namespace cryptolib
