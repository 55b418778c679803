// What every Edwards and Montgomery curve equation object over GF(p) keeps
// and computes with: the prime field and the integers modulo the base-point
// order (both belong to the parameter object and outlive this one), and
// sums and differences modulo p without a branch on the values (operands
// below p). Interface is the family's curve-equation interface.
#pragma once

#include <cstring>

#include "cryptolib/common/masked_mod_arith.h"
#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/ec/edwards/curve_point_interfaces.h"

namespace cryptolib {

template <class T, class Interface>
class TCurveEquationFields : public Interface, public TMemAligner<16> {
 public:
  using typename Interface::Field;
  static constexpr int W = T::kWords;

  const Field* GetField() const override { return &field_; }
  const Field* GetOrderField() const override { return &orderField_; }

 protected:
  TCurveEquationFields(const Field& field, const Field& orderField) : field_(field), orderField_(orderField) {}

  void AddMod(const T& a, const T& b, T& r) const { AddModMasked(a, b, *field_.GetModulus(), r, W); }
  void SubMod(const T& a, const T& b, T& r) const { SubModMasked(a, b, *field_.GetModulus(), r, W); }
  void NegateMod(T& a) const {
    T zero;
    std::memset(zero.w, 0, sizeof zero.w);
    SubMod(zero, a, a);
  }
  static bool IsZero(const T& a) { return ed_detail::IsZero<W>(a.w); }

  const Field& field_;
  const Field& orderField_;
};

}  // namespace cryptolib
