// What every Edwards and Montgomery curve equation object over GF(p) keeps
// and computes with: the prime field and the integers modulo the base-point
// order (both belong to the parameter object and outlive this one), sums
// and differences modulo p without a branch on the values (operands below
// p), and the operations the families build alike from their own addition,
// doubling and negation. Interface is the family's curve-equation interface.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/common/masked_mod_arith.h"
#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/ec/edwards/curve_point_interfaces.h"
#include "cryptolib/ec/projective_ladder.h"
#include "cryptolib/rings/constant_time_inverse.h"

namespace cryptolib {

template <class T, class Interface>
class TCurveEquationBase : public Interface, public TMemAligner<16> {
 public:
  using typename Interface::Affine;
  using typename Interface::Field;
  using typename Interface::Projective;
  using typename Interface::Scalar;
  static constexpr int W = T::kWords;

  const Field* GetField() const override { return &field_; }
  const Field* GetOrderField() const override { return &orderField_; }

  void Subtract(const Projective& p, const Projective& q, Projective& r) const override {
    Projective minus = q;
    this->Negate(minus);
    this->Add(p, minus, r);
  }
  void SubtractAffine(const Affine& p, const Affine& q, Affine& r) const override {
    Affine minus = q;
    this->NegateAffine(minus);
    this->AddAffine(p, minus, r);
  }
  void MultiplyWord(const Affine& p, uint32_t k, Affine& r) const override {
    Scalar s;
    std::memset(s.w, 0, sizeof s.w);
    s.w[0] = k;
    this->MultiplyPublic(p, s, r);
  }
  // Left to right over every bit of a public k from its top bit: a doubling
  // per bit and a mixed addition per set bit, one conversion at the end
  // (k = 0 gives the neutral point). Every k is computed, the order
  // included, so n p is the neutral point only when p's order divides n.
  // r's form byte is kept.
  void MultiplyPublic(const Affine& p, const Scalar& k, Affine& r) const override {
    const uint8_t form = r.form;
    const Affine q = p;
    Projective acc;
    for (int i = Scalar::TopBit(k.w); i >= 0; --i) {
      this->Double(acc, acc);
      if ((k.w[i / 32] >> (i % 32)) & 1u) this->AddMixed(acc, q, acc);
    }
    this->ToAffine(acc, r);
    r.form = form;
  }

 protected:
  TCurveEquationBase(const Field& field, const Field& orderField) : field_(field), orderField_(orderField) {}

  void AddMod(const T& a, const T& b, T& r) const { AddModMasked(a, b, *field_.GetModulus(), r, W); }
  void SubMod(const T& a, const T& b, T& r) const { SubModMasked(a, b, *field_.GetModulus(), r, W); }
  void NegateMod(T& a) const {
    T zero;
    std::memset(zero.w, 0, sizeof zero.w);
    SubMod(zero, a, a);
  }
  static bool IsZero(const T& a) { return ed_detail::IsZero<W>(a.w); }

  // Public operands: when p or q is the neutral point, r's coordinates :=
  // the other's, and true.
  static bool AddNeutral(const Affine& p, const Affine& q, Affine& r) {
    if (p.IsInfinity()) {
      r.x = q.x;
      r.y = q.y;
      return true;
    }
    if (q.IsInfinity()) {
      r.x = p.x;
      r.y = p.y;
      return true;
    }
    return false;
  }

  // x = X / Z, y = Y / Z (Z = 0 gives (0, 0)); the form byte is left alone.
  // For public points: the field's inversion follows Z's bits.
  void ScaleToAffine(const Projective& p, Affine& r) const {
    T inv;
    field_.Inverse(p.Z, inv);
    field_.Mul(p.X, inv, r.x);
    field_.Mul(p.Y, inv, r.y);
  }
  // The same by an inversion whose steps do not depend on Z.
  void ScaleToAffineConstantTime(const Projective& p, Affine& r) const {
    T inv;
    const T* m = field_.GetModulus();
    TConstantTimeInverse<Interface::kBits>::Run(m->w, field_.GetBitLength(), p.Z.w, inv.w);
    field_.Mul(p.X, inv, r.x);
    field_.Mul(p.Y, inv, r.y);
    SecureWipe(inv.w, sizeof inv.w);
  }

  // r = k p by the ladder over all 32 W bits of k (projective_ladder.h), for
  // the curves whose addition and doubling hold for every operand; the same
  // steps for every k. r's form byte is kept.
  void LadderMultiply(const Affine& p, const Scalar& k, Affine& r) const {
    Projective r0;
    ProjectiveLadder(*this, Projective(p), k, W, r0);
    const uint8_t form = r.form;
    this->ToAffineConstantTime(r0, r);
    r.form = form;
    r0.Wipe();
  }

  const Field& field_;
  const Field& orderField_;
};

}  // namespace cryptolib
