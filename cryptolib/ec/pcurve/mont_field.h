// The field GF(p) of a prime curve on L 64-bit limbs in Montgomery form
// (a held as aR mod p, R = 2^(64L)): every routine is a fixed sequence of
// limb operations with the modulus a compile-time constant, branch-free and
// with the final conditional subtraction taken by a mask, so secret operands
// take the same steps as any other. Additions and selections are inlined
// into the point formulas, the product is a call. Elements are always fully
// reduced, in [0, p).
//
// Traits gives kLimbs and kP; p must be odd and below R.
#pragma once

#include <cstdint>

#include "cryptolib/ec/pcurve/limb_field_base.h"

namespace cryptolib::pcurve {

namespace mont_detail {

// -p^-1 mod 2^64 by Newton's iteration (each step doubles the correct bits).
constexpr Limb NegInverse(Limb p0) {
  Limb inverse = 1;
  for (int i = 0; i < 7; ++i) inverse *= 2 - p0 * inverse;
  return Limb(0) - inverse;
}

// 2^e mod p by doublings, for the constants R and R^2.
template <int L>
constexpr LimbArray<L> PowerOfTwoMod(const LimbArray<L>& p, int e) {
  LimbArray<L> x{};
  x[0] = 1;
  for (int i = 0; i < e; ++i) {
    Limb top = x[L - 1] >> 63;
    for (int j = L - 1; j > 0; --j) x[j] = x[j] << 1 | x[j - 1] >> 63;
    x[0] <<= 1;
    LimbArray<L> d{};
    const Limb borrow = SubLimbs<L>(x.data(), p.data(), d.data());
    if (top != 0 || borrow == 0) x = d;
  }
  return x;
}

}  // namespace mont_detail

template <class Traits>
class TMontField : public TLimbFieldBase<Traits::kLimbs> {
  using Base = TLimbFieldBase<Traits::kLimbs>;

 public:
  using typename Base::Element;
  using Base::Zero;
  static constexpr int L = Traits::kLimbs;
  static constexpr LimbArray<L> kP = Traits::kP;
  static constexpr Limb kN0 = mont_detail::NegInverse(kP[0]);
  static constexpr LimbArray<L> kOne = mont_detail::PowerOfTwoMod<L>(kP, 64 * L);
  static constexpr LimbArray<L> kR2 = mont_detail::PowerOfTwoMod<L>(kP, 128 * L);

  static Element One() {
    Element r;
    VY_LIMB_LOOP
    for (int i = 0; i < L; ++i) r.v[i] = kOne[i];
    return r;
  }

  // r = a + b mod p.
  [[gnu::always_inline]] static inline void Add(const Element& a, const Element& b, Element& r) {
    Limb s[L], d[L];
    const Limb carry = AddLimbs<L>(a.v, b.v, s);
    const Limb borrow = SubLimbs<L>(s, kP.data(), d);
    // Keep the sum only when it is below p: no carry and a borrow.
    const Limb keep = Limb(0) - (borrow & (carry ^ 1));
    SelectLimbs<L>(keep, s, d, r.v);
  }

  // r = a - b mod p.
  [[gnu::always_inline]] static inline void Sub(const Element& a, const Element& b, Element& r) {
    Limb d[L], masked[L];
    const Limb borrow = SubLimbs<L>(a.v, b.v, d);
    const Limb mask = Limb(0) - borrow;
    VY_LIMB_LOOP
    for (int i = 0; i < L; ++i) masked[i] = kP[i] & mask;
    AddLimbs<L>(d, masked, r.v);
  }

  [[gnu::always_inline]] static inline void Double(const Element& a, Element& r) { Add(a, a, r); }
  [[gnu::always_inline]] static inline void Neg(const Element& a, Element& r) { Sub(Zero(), a, r); }

  // r = a*b/R mod p by product scanning: column by column, each column's
  // products of a and b and of the reduction multiples m and p summed in a
  // three-limb accumulator; m_i is fixed by column i so that its low limb
  // becomes zero. A call of its own: inlined into the point formulas it
  // spilled their locals and ran slower.
  [[gnu::noinline]] static void Mul(const Element& a, const Element& b, Element& r) {
    Limb m[L];
    Limb t[L + 1];
    WideLimb acc = 0;
    Limb spill = 0;
    VY_LIMB_LOOP
    for (int i = 0; i < L; ++i) {
      VY_LIMB_LOOP
      for (int j = 0; j < i; ++j) {
        MultiplyAccumulate(a.v[j], b.v[i - j], acc, spill);
        MultiplyAccumulate(m[j], kP[i - j], acc, spill);
      }
      MultiplyAccumulate(a.v[i], b.v[0], acc, spill);
      m[i] = Limb(acc) * kN0;
      MultiplyAccumulate(m[i], kP[0], acc, spill);
      acc = (acc >> 64) | (WideLimb(spill) << 64);
      spill = 0;
    }
    VY_LIMB_LOOP
    for (int i = L; i < 2 * L - 1; ++i) {
      VY_LIMB_LOOP
      for (int j = i - L + 1; j < L; ++j) {
        MultiplyAccumulate(a.v[j], b.v[i - j], acc, spill);
        MultiplyAccumulate(m[j], kP[i - j], acc, spill);
      }
      t[i - L] = Limb(acc);
      acc = (acc >> 64) | (WideLimb(spill) << 64);
      spill = 0;
    }
    t[L - 1] = Limb(acc);
    t[L] = Limb(acc >> 64);
    FinalSubtract(t, r);
  }

  [[gnu::always_inline]] static inline void Sqr(const Element& a, Element& r) { Mul(a, a, r); }

  // r = 3a by additions.
  [[gnu::always_inline]] static inline void Triple(const Element& a, Element& r) {
    Element t;
    Add(a, a, t);
    Add(t, a, r);
  }

  // a^(p-2) = a^-1 (0 for a = 0) by square-and-multiply over the public
  // exponent: the steps depend on p only.
  static void Inverse(const Element& a, Element& r) {
    LimbArray<L> e = kP;
    e[0] -= 2;  // p is odd and above 2
    int top = 64 * L - 1;
    while (((e[top / 64] >> (top % 64)) & 1) == 0) --top;
    Element acc = a;
    for (int i = top - 1; i >= 0; --i) {
      Sqr(acc, acc);
      if ((e[i / 64] >> (i % 64)) & 1) Mul(acc, a, acc);
    }
    r = acc;
  }

  // The element of a residue given as 2L words below p, and back.
  static void FromWords(const uint32_t* w, Element& r) {
    Element plain, r2;
    LimbsFromWords<L>(w, plain.v);
    VY_LIMB_LOOP
    for (int i = 0; i < L; ++i) r2.v[i] = kR2[i];
    Mul(plain, r2, r);
  }
  static void ToWords(const Element& a, uint32_t* w) {
    Element unit{}, plain;
    unit.v[0] = 1;
    Mul(a, unit, plain);
    LimbsToWords<L>(plain.v, w);
  }
  // True when the 2L words are a residue below p.
  static bool Below(const uint32_t* w) { return Base::WordsBelow(w, kP); }

 private:
  using Base::MultiplyAccumulate;

  // t (L + 1 limbs, below 2p) reduced to [0, p).
  [[gnu::always_inline]] static inline void FinalSubtract(const Limb* t, Element& r) {
    Limb d[L];
    const Limb borrow = SubLimbs<L>(t, kP.data(), d);
    const Limb keep = Limb(0) - (borrow & (t[L] ^ 1));
    SelectLimbs<L>(keep, t, d, r.v);
  }
};

}  // namespace cryptolib::pcurve
