// The additive group of a curve's base point G: G, its order n, the curve
// equation (shared) and the cofactor h. Every point operation goes through
// the curve equation; the group never changes after construction, so any
// number of threads may use it at once.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/status.h"
#include "cryptolib/ec/iadditive_group.h"

namespace cryptolib {

// k*g by the curve's own generator path (a named prime curve's table), when
// the curve type has one and takes g; false otherwise.
template <class E, class A, class S>
bool CurveMultipliesGenerator(const E& curve, const A& g, const S& k, A& r) {
  if constexpr (requires { curve.MultiplyGenerator(g, k, r); }) {
    return curve.MultiplyGenerator(g, k, r);
  } else {
    return false;
  }
}

template <int N, class A, class P, class E>
class TAdditiveGroup : public IAdditiveGroup<N, A>, public TMemAligner<16> {
 public:
  using Scalar = TBigNum<N>;
  using Affine = A;
  using Projective = P;
  using Curve = E;

  // Draws of RandomPoint before it gives up.
  static constexpr int kRandomPointDraws = 64;

  TAdditiveGroup(const A& g, const Scalar& order, std::shared_ptr<E> curve, uint32_t h)
      : base_(g), curve_(std::move(curve)), h_(h) {
    std::memcpy(order_.w, order.w, sizeof(uint32_t) * Scalar::kWords);
  }
  ~TAdditiveGroup() override = default;

  const Scalar* GetOrder() const override { return &order_; }
  const A* GetBasePoint() const override { return &base_; }
  const std::shared_ptr<E>& GetCurve() const { return curve_; }
  uint32_t GetCofactor() const { return h_; }

  int32_t RandomPoint(IRNG& rng, const Scalar& order, A& p) override { return DrawPoint(rng, order, p); }
  bool HasOrder(const A& p) const override {
    A t;
    curve_->MultiplyPublic(p, order_, t);
    return t.IsInfinity();
  }
  void MultiplyAdd(const Scalar& k, const A& p, const Scalar& l, const A& q, A& r) const override;
  void MultiplyBase(const Scalar& k, A& r) const override { curve_->Multiply(base_, k, r); }

 protected:
  // The search shared by every group class, up to the final curve test,
  // whose status it returns. The group's own G is refused as p (kBadValue):
  // the base point and the tables built from it never change.
  int32_t DrawPoint(IRNG& rng, const Scalar& order, A& p) const;
  static bool Bit(const Scalar& k, int j) { return ((k.w[j / 32] >> (j % 32)) & 1u) != 0; }

  A base_;
  Scalar order_;
  std::shared_ptr<E> curve_;
  uint32_t h_;
};

template <int N, class A, class P, class E>
int32_t TAdditiveGroup<N, A, P, E>::DrawPoint(IRNG& rng, const Scalar& order, A& p) const {
  if (&p == &base_) return kBadValue;
  A t;
  for (int draw = 0; draw < kRandomPointDraws; ++draw) {
    if (h_ <= 1) {
      const int32_t status = curve_->RandomPoint(rng, p);
      if (status != kOk) {
        p.SetInfinity();
        return status;
      }
      curve_->MultiplyPublic(p, order, t);
      if (!t.IsInfinity()) continue;
      return curve_->CheckOnCurveAffine(p);
    }
    const int32_t status = curve_->RandomPoint(rng, t);
    if (status != kOk) {
      p.SetInfinity();
      return status;
    }
    curve_->MultiplyWord(t, h_, p);
    if (p.IsInfinity()) continue;
    curve_->MultiplyPublic(p, order, t);
    if (!t.IsInfinity()) {
      p.SetInfinity();
      return kNoRandomElement;
    }
    return curve_->CheckOnCurveAffine(p);
  }
  p.SetInfinity();
  return kNoRandomElement;
}

// Simultaneous double-and-add over the bits of both scalars (Shamir's trick);
// both are public (a signature check), so the steps follow their bits.
template <int N, class A, class P, class E>
void TAdditiveGroup<N, A, P, E>::MultiplyAdd(const Scalar& k, const A& p, const Scalar& l, const A& q,
                                             A& r) const {
  const int a = Scalar::TopBit(k);
  const int c = Scalar::TopBit(l);
  if (a < 0) {
    if (c < 0) {
      r.SetInfinity();
    } else {
      curve_->MultiplyPublic(q, l, r);
    }
    return;
  }
  if (a == 0) {
    if (c < 0) {
      r = p;
    } else if (c == 0) {
      curve_->AddAffine(p, q, r);
    } else {
      A t;
      curve_->MultiplyPublic(q, l, t);
      curve_->AddAffine(p, t, r);
    }
    return;
  }
  A sum;
  curve_->AddAffine(p, q, sum);
  P acc;
  acc.SetInfinity();
  for (int i = (a > c ? a : c); i >= 0; --i) {
    curve_->Double(acc, acc);
    const bool bk = Bit(k, i), bl = Bit(l, i);
    if (bk && bl) {
      curve_->AddMixed(acc, sum, acc);
    } else if (bk) {
      curve_->AddMixed(acc, p, acc);
    } else if (bl) {
      curve_->AddMixed(acc, q, acc);
    }
  }
  curve_->ToAffine(acc, r);
}

}  // namespace cryptolib
