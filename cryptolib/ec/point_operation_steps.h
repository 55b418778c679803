// Steps that every Weierstrass curve class takes the same way, whatever its
// field and coordinates: sums with the point at infinity, and multiples by
// a word through the curve's own doubling and mixed addition.
#pragma once

#include <cstdint>

namespace cryptolib::ec_steps {

// r = p + q when p or q is the point at infinity (Z = 0); false, with
// nothing written, when both are finite.
template <class P>
bool SumWithInfinity(const P& p, const P& q, P& r) {
  if (p.IsInfinity()) {
    if (q.IsInfinity()) {
      r.SetInfinity();
    } else {
      r = q;
    }
    return true;
  }
  if (q.IsInfinity()) {
    r = p;
    return true;
  }
  return false;
}

// r = k p: 0, p and 2p directly, other k by double-and-add from the top bit
// of k with the affine p as addend. r may be p.
template <class Curve, class A>
void MultiplyByWord(const Curve& curve, const A& p, uint32_t k, A& r) {
  if (k == 0) {
    r.SetInfinity();
    return;
  }
  if (k == 1) {
    r = p;
    return;
  }
  if (k == 2) {
    curve.DoubleAffine(p, r);
    return;
  }
  typename Curve::Projective q;
  for (int j = 31 - __builtin_clz(k); j >= 0; --j) {
    curve.Double(q, q);
    if ((k >> j) & 1u) curve.AddMixed(q, p, q);
  }
  curve.ToAffine(q, r);
}

}  // namespace cryptolib::ec_steps
