// The hand-over of the named prime curves to their fast paths
// (cryptolib/ec/pcurve): a curve object whose p, a, b and order are those of
// a named curve finds its fast path once, when it is built, and every
// multiplication of a point on the curve goes there; the point at infinity,
// points off the curve and curves without a fast path take the general
// steps. Results, form bytes and the point at infinity as (0, 0) are those of
// the general steps.
#pragma once

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/ec/fp/fp_curve_equation.h"
#include "cryptolib/ec/pcurve/fast_order_inverse.h"
#include "cryptolib/ec/secret_scalar.h"

namespace cryptolib {

namespace fp_fast_detail {

// s = k mod n for a secret k of W words: in the Montgomery field of n where
// n is a named curve's order (`order`, a few products), by the masked long
// division otherwise; both take the same steps for every k.
template <int m, int W>
void ReduceSecretScalar(const pcurve::IFastOrderInverse* order, const uint32_t* k, const uint32_t* n, uint32_t* s) {
  if (order != nullptr) {
    order->Reduce(k, W, s);
    for (int i = order->Words(); i < W; ++i) s[i] = 0;
    return;
  }
  TSecretScalar<m>::Reduce(k, n, s);
}

}  // namespace fp_fast_detail

#define VY_FP_CURVE template <int m, class I, class C>
#define VY_FP_SELF TFpCurveEquation<m, I, C>

VY_FP_CURVE const pcurve::IFastPrimeCurve* VY_FP_SELF::FindFastPath() const {
  if (field_ == nullptr || orderField_ == nullptr) return nullptr;
  E a{}, b{};
  coefficients_.AddA(*field_, a);
  coefficients_.AddB(*field_, b);
  return pcurve::FindFastPrimeCurve(field_->GetModulus()->w, a.w, b.w, orderField_->GetModulus()->w, W);
}

VY_FP_CURVE const pcurve::IFastOrderInverse* VY_FP_SELF::FindFastOrder() const {
  if (orderField_ == nullptr) return nullptr;
  const pcurve::IFastOrderInverse* order = pcurve::FindFastOrderInverse(orderField_->GetModulus()->w, W);
  return order != nullptr && W <= order->Words() + 1 ? order : nullptr;
}

VY_FP_CURVE void VY_FP_SELF::ClearHighWords(Affine& r) const {
  for (int i = fast_->Words(); i < W; ++i) r.x.w[i] = r.y.w[i] = 0;
}

VY_FP_CURVE bool VY_FP_SELF::MultiplyFast(const Affine& p, const Scalar& k, Affine& r) const {
  if (fast_ == nullptr || !fast_->OnCurve(p.x.w, p.y.w)) return false;
  const uint8_t form = p.form;
  // k = 1 copies p's form byte, as the general steps do.
  uint32_t one = k.w[0] ^ 1u;
  for (int i = 1; i < Scalar::kWords; ++i) one |= k.w[i];
  const uint32_t isOne = ZeroMask(&one, 1);
  Scalar s;
  fp_fast_detail::ReduceSecretScalar<m, Scalar::kWords>(order_, k.w, orderField_->GetModulus()->w, s.w);
  fast_->MultiplySecret(p.x.w, p.y.w, s.w, r.x.w, r.y.w);
  SecureWipe(s.w, sizeof s.w);
  ClearHighWords(r);
  r.form = static_cast<uint8_t>(r.form ^ (isOne & (r.form ^ form)));
  return true;
}

VY_FP_CURVE bool VY_FP_SELF::MultiplyPublicFast(const Affine& p, const Scalar& k, Affine& r) const {
  // k = 0 and k = 1 are left to the general steps, which copy or clear.
  if (fast_ == nullptr || Scalar::TopBit(k.w) <= 0 || p.IsInfinity() || !fast_->OnCurve(p.x.w, p.y.w))
    return false;
  fast_->MultiplyPublic(p.x.w, p.y.w, k.w, Scalar::kWords, r.x.w, r.y.w);
  ClearHighWords(r);
  return true;
}

VY_FP_CURVE bool VY_FP_SELF::MultiplyGenerator(const Affine& g, const Scalar& k, Affine& r) const {
  if (fast_ == nullptr || !fast_->IsGenerator(g.x.w, g.y.w)) return false;
  Scalar s;
  fp_fast_detail::ReduceSecretScalar<m, Scalar::kWords>(order_, k.w, orderField_->GetModulus()->w, s.w);
  fast_->MultiplyBaseSecret(s.w, r.x.w, r.y.w);
  SecureWipe(s.w, sizeof s.w);
  ClearHighWords(r);
  return true;
}

VY_FP_CURVE bool VY_FP_SELF::MultiplyTwoPublic(const Affine& p, const Scalar& k, const Affine& q, const Scalar& l,
                                               Affine& r) const {
  if (fast_ == nullptr || p.IsInfinity() || q.IsInfinity() || !fast_->OnCurve(p.x.w, p.y.w) ||
      !fast_->OnCurve(q.x.w, q.y.w))
    return false;
  fast_->MultiplyTwoPublic(p.x.w, p.y.w, k.w, q.x.w, q.y.w, l.w, Scalar::kWords, r.x.w, r.y.w);
  ClearHighWords(r);
  return true;
}

#undef VY_FP_SELF
#undef VY_FP_CURVE

}  // namespace cryptolib
