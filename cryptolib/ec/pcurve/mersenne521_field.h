// The field GF(2^521 - 1) of P-521 on nine 64-bit limbs in plain form.
// The prime is a Mersenne number, so 2^521 = 1 mod p and a product reduces
// by adding its bits from 521 up onto its low 521 bits: no Montgomery form,
// one 9x9-limb product (45 limb products for a square) and a fold. Every
// routine is a fixed sequence of limb operations, branch-free, with the
// final subtraction of p taken by a mask; elements are always fully
// reduced, in [0, p). The interface is the one the curve formulas use
// (mont_field.h).
#pragma once

#include <cstdint>

#include "cryptolib/ec/pcurve/field_sum_forms.h"
#include "cryptolib/ec/pcurve/limb_field_base.h"
#include "cryptolib/ec/pcurve/p521_inverse_chain.h"

namespace cryptolib::pcurve {

class Mersenne521Field : public TLimbFieldBase<9>, public TSumForms<Mersenne521Field> {
 public:
  static constexpr int L = 9;
  // The bits of the top limb below 2^521.
  static constexpr int kTopBits = 521 - 64 * (L - 1);
  static constexpr Limb kTopMask = (Limb(1) << kTopBits) - 1;

  static Element One() {
    Element r{};
    r.v[0] = 1;
    return r;
  }

  // r = a + b mod p.
  [[gnu::always_inline]] static inline void Add(const Element& a, const Element& b, Element& r) {
    Limb s[L];
    AddLimbs<L>(a.v, b.v, s);  // below 2p < 2^522: no carry out of the top limb
    Canonical(s, r.v);
  }

  // r = a - b mod p. When a < b the limbs hold a - b + 2^576, and
  // (a - b + 2^576 - 1) mod 2^521 = a - b + p: one more borrow step and the
  // bits from 521 up dropped.
  [[gnu::always_inline]] static inline void Sub(const Element& a, const Element& b, Element& r) {
    Limb d[L];
    Limb borrow = SubLimbs<L>(a.v, b.v, d);
    VY_LIMB_LOOP
    for (int i = 0; i < L; ++i) {
      const WideLimb t = WideLimb(d[i]) - borrow;
      r.v[i] = Limb(t);
      borrow = Limb(t >> 64) & 1;
    }
    r.v[L - 1] &= kTopMask;
  }

  // r = a*b mod p: the 18-limb product by product scanning (each column's
  // products summed in a three-limb accumulator), then folded. A call of
  // its own, as the Montgomery product is: inlined it spills the point
  // formulas' locals.
  [[gnu::noinline]] static void Mul(const Element& a, const Element& b, Element& r) {
    Limb z[2 * L];
    WideLimb acc = 0;
    Limb spill = 0;
    VY_LIMB_LOOP
    for (int k = 0; k < 2 * L - 1; ++k) {
      VY_LIMB_LOOP
      for (int i = (k < L ? 0 : k - L + 1); i <= (k < L ? k : L - 1); ++i) MultiplyAccumulate(a.v[i], b.v[k - i], acc, spill);
      z[k] = Limb(acc);
      acc = (acc >> 64) | (WideLimb(spill) << 64);
      spill = 0;
    }
    z[2 * L - 1] = Limb(acc);
    Fold(z, r);
  }

  // r = a^2 mod p: the products a_i a_j (i < j) once, doubled by a shift,
  // and the squares a_i^2 added.
  [[gnu::noinline]] static void Sqr(const Element& a, Element& r) {
    Limb z[2 * L];
    WideLimb acc = 0;
    Limb spill = 0;
    z[0] = 0;
    VY_LIMB_LOOP
    for (int k = 1; k < 2 * L - 2; ++k) {
      VY_LIMB_LOOP
      for (int i = (k < L ? 0 : k - L + 1); 2 * i < k; ++i) MultiplyAccumulate(a.v[i], a.v[k - i], acc, spill);
      z[k] = Limb(acc);
      acc = (acc >> 64) | (WideLimb(spill) << 64);
      spill = 0;
    }
    z[2 * L - 2] = Limb(acc);
    z[2 * L - 1] = 0;
    Limb carry = 0, shiftedOut = 0;
    VY_LIMB_LOOP
    for (int i = 0; i < L; ++i) {
      const WideLimb square = WideLimb(a.v[i]) * a.v[i];
      const Limb low = z[2 * i] << 1 | shiftedOut;
      const Limb high = z[2 * i + 1] << 1 | z[2 * i] >> 63;
      shiftedOut = z[2 * i + 1] >> 63;
      WideLimb t = WideLimb(low) + Limb(square) + carry;
      z[2 * i] = Limb(t);
      t = WideLimb(high) + Limb(square >> 64) + Limb(t >> 64);
      z[2 * i + 1] = Limb(t);
      carry = Limb(t >> 64);
    }
    Fold(z, r);
  }

  // a^(p-2) = a^-1 (0 for a = 0) by P-521's fixed addition chain.
  static void Inverse(const Element& a, Element& r) { TP521InverseChain<Mersenne521Field>::Inverse(a, r); }

  // The element of 18 little-endian words (a number below 2^576; residues
  // below p come back unchanged), and back.
  static void FromWords(const uint32_t* w, Element& r) {
    Limb z[2 * L] = {};
    LimbsFromWords<L>(w, z);
    Fold(z, r);
  }
  static void ToWords(const Element& a, uint32_t* w) { LimbsToWords<L>(a.v, w); }
  // True when the 18 words are a residue below p.
  static bool Below(const uint32_t* w) { return WordsBelow(w, kP); }

 private:
  static constexpr LimbArray<L> kP = [] {
    LimbArray<L> p{};
    for (int i = 0; i < L - 1; ++i) p[i] = ~Limb(0);
    p[L - 1] = kTopMask;
    return p;
  }();

  // r = z mod p for z below 2^1042 (18 limbs): the bits from 521 up added
  // onto the low 521 bits give s < 2p (s = 2p would need z = p*(p + 1) +
  // p, above (p - 1)^2), then the canonical residue.
  [[gnu::always_inline]] static inline void Fold(const Limb* z, Element& r) {
    Limb s[L];
    Limb carry = 0;
    VY_LIMB_LOOP
    for (int i = 0; i < L; ++i) {
      const Limb high = z[L - 1 + i] >> kTopBits | z[L + i] << (64 - kTopBits);
      const Limb low = i < L - 1 ? z[i] : z[L - 1] & kTopMask;
      const WideLimb t = WideLimb(low) + high + carry;
      s[i] = Limb(t);
      carry = Limb(t >> 64);
    }
    Canonical(s, r.v);
  }

  // r = s mod p for s below 2p: s >= p exactly when s + 1 reaches 2^521,
  // and then s - p = s + 1 - 2^521.
  [[gnu::always_inline]] static inline void Canonical(const Limb* s, Limb* r) {
    Limb t[L];
    Limb carry = 1;
    VY_LIMB_LOOP
    for (int i = 0; i < L; ++i) {
      const WideLimb sum = WideLimb(s[i]) + carry;
      t[i] = Limb(sum);
      carry = Limb(sum >> 64);
    }
    const Limb atLeastP = Limb(0) - (t[L - 1] >> kTopBits);
    t[L - 1] &= kTopMask;
    SelectLimbs<L>(atLeastP, t, s, r);
  }
};

}  // namespace cryptolib::pcurve
