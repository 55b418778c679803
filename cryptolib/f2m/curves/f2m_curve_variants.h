// The DSTU 4145 flavour and the parallel flavours of the binary curve.
//
// DSTU 4145: the unprefixed compressed form is that of DSTU 4145-2002 (the
// trace of y/x in the lowest bit of x), random points keep the solver's root,
// and ScalarFromX gives x unreduced (the signature makes its own integer).
//
// Parallel: each ladder step runs its addition and its doubling as the two
// sections of a two-thread region. The addition reads a copy of the pair
// being doubled, so the sections share nothing they write, and the result is
// the same with one thread or two.
#pragma once

#include "cryptolib/f2m/curves/f2m_curve_equation.h"

namespace cryptolib {

// The DSTU 4145 choices, laid over the generic or the parallel class.
template <class Curve, class E>
class TF2mDstuFlavour : public Curve {
 public:
  using typename Curve::Affine;
  using Curve::Curve;

  int32_t Compress(const Affine& p, E& c, uint8_t prefixed) const override {
    return this->CompressDstu(p, c, prefixed);
  }
  int32_t Decompress(const E& c, Affine& r, int32_t form) const override {
    return this->DecompressDstu(c, r, form);
  }
  int32_t RandomPoint(IRNG& rng, Affine& r) const override { return this->RandomPointOf(rng, r, false); }
  void ScalarFromX(const Affine& p, E& r) const override { this->ScalarFromXUnreduced(p, r); }
};

template <int m, class E = TBigPoly<m>>
class TUAF2mEllipticCurveEquationW : public TF2mDstuFlavour<TF2mEllipticCurveEquationW<m, E>, E> {
 public:
  using TF2mDstuFlavour<TF2mEllipticCurveEquationW<m, E>, E>::TF2mDstuFlavour;
};

template <int m, class E = TBigPoly<m>>
class TF2mEllipticCurveEquationWMx : public TF2mEllipticCurveEquationW<m, E> {
  using Base = TF2mEllipticCurveEquationW<m, E>;

 public:
  using typename Base::Affine;
  using typename Base::Scalar;
  using Base::Base;

  void Multiply(const Affine& p, const Scalar& k, Affine& r) const override;
};

template <int m, class E = TBigPoly<m>>
class TUAF2mEllipticCurveEquationWMx : public TF2mDstuFlavour<TF2mEllipticCurveEquationWMx<m, E>, E> {
 public:
  using TF2mDstuFlavour<TF2mEllipticCurveEquationWMx<m, E>, E>::TF2mDstuFlavour;
};

template <int m, class E>
void TF2mEllipticCurveEquationWMx<m, E>::Multiply(const Affine& p, const Scalar& k, Affine& r) const {
  using Words = typename E::Words;
  E X1, Z1, X2, Z2;
  int top = 0;
  if (!this->LadderSetUp(p, k, r, top, X1, Z1, X2, Z2)) return;
  for (int j = top - 1; j >= 0; --j) {
    const uint32_t swap = this->ScalarBit(k, j) ? 0u : 1u;
    this->ConditionalSwap(swap, X1, X2);
    this->ConditionalSwap(swap, Z1, Z2);
    E Xc, Zc;
    Words::Copy(Xc, X2);
    Words::Copy(Zc, Z2);
#pragma omp parallel sections num_threads(2) default(shared)
    {
#pragma omp section
      this->LadderAdd(p.x, X1, Z1, Xc, Zc);
#pragma omp section
      this->LadderDouble(X2, Z2);
    }
    this->ConditionalSwap(swap, X1, X2);
    this->ConditionalSwap(swap, Z1, Z2);
  }
  this->LadderToAffine(p.x, p.y, X1, Z1, X2, Z2);
  Words::Copy(r.x, X2);
  Words::Copy(r.y, Z2);
}

}  // namespace cryptolib

#include "cryptolib/f2m/curves/f2m_curve_instances.h"
