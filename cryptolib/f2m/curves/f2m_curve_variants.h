// The DSTU 4145 flavour and the parallel flavours of the binary curve.
//
// DSTU 4145: the unprefixed compressed form is that of DSTU 4145-2002 (the
// trace of y/x in the lowest bit of x), random points keep the solver's root,
// and ScalarFromX gives x unreduced (the signature makes its own integer).
//
// Parallel: the ladder steps run their addition and their doubling on two
// threads of one region, from the degree where that pays (see
// kTwoSectionMinDegree); the result is the same with one thread or two.
#pragma once

#if VY_USE_OPENMP
#include <omp.h>
#endif

#include "cryptolib/common/constant_time.h"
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

  // The smallest degree at which the two sections beat the serial ladder:
  // each step ends at a barrier, which costs about as much as a ladder step
  // of the largest field (m = 571) takes on one thread. Measured with
  // vy_bench (the two_sections rows beside the ladder rows): below this the
  // parallel class runs the serial steps.
  static constexpr int kTwoSectionMinDegree = 1024;

 protected:
  void LadderSteps(const E& x, const uint32_t* k, int top, E& X1, E& Z1, E& X2, E& Z2) const override;
};

template <int m, class E = TBigPoly<m>>
class TUAF2mEllipticCurveEquationWMx : public TF2mDstuFlavour<TF2mEllipticCurveEquationWMx<m, E>, E> {
 public:
  using TF2mDstuFlavour<TF2mEllipticCurveEquationWMx<m, E>, E>::TF2mDstuFlavour;
};

// One region for the whole multiplication. Each step reads the pair of the
// step before from one of two buffers and writes the other: one thread adds
// the two points, the other doubles the one the bit selects, and one barrier
// ends the step. Every thread then rebuilds the pair itself by masks, so the
// steps and the result are those of the serial ladder.
template <int m, class E>
void TF2mEllipticCurveEquationWMx<m, E>::LadderSteps(const E& x, const uint32_t* k, int top, E& X1, E& Z1, E& X2,
                                                     E& Z2) const {
  using Words = typename E::Words;
  constexpr int W = E::kWords;
#if VY_USE_OPENMP
  const bool parallel = m >= kTwoSectionMinDegree && !omp_in_parallel();
#else
  const bool parallel = false;
#endif
  if (!parallel) {
    Base::LadderSteps(x, k, top, X1, Z1, X2, Z2);
    return;
  }
  E sumX[2], sumZ[2], twiceX[2], twiceZ[2];
  Words::Copy(sumX[1], X1);
  Words::Copy(sumZ[1], Z1);
  Words::Copy(twiceX[1], X2);
  Words::Copy(twiceZ[1], Z2);
  uint32_t previous = 1;  // the pair before the first step is (P, 2P): bit 1
#pragma omp parallel num_threads(2) default(shared) firstprivate(previous)
  {
    const int thread = omp_get_thread_num(), threads = omp_get_num_threads();
    E aX, aZ, bX, bZ;
    for (int j = top - 1; j >= 0; --j) {
      const int in = (j + 1) & 1, out = j & 1;
      // The pair after the previous step: (sum, twice) for a 1 bit, (twice, sum) for a 0.
      const uint32_t keep = MaskFromBit(previous);
      SelectWords(keep, sumX[in], twiceX[in], aX, W);
      SelectWords(keep, sumZ[in], twiceZ[in], aZ, W);
      SelectWords(keep, twiceX[in], sumX[in], bX, W);
      SelectWords(keep, twiceZ[in], sumZ[in], bZ, W);
      const uint32_t bit = (k[j / 32] >> (j % 32)) & 1u;
      if (thread == 0 || threads == 1) {
        Words::Copy(sumX[out], aX);
        Words::Copy(sumZ[out], aZ);
        this->LadderAdd(x, sumX[out], sumZ[out], bX, bZ);
      }
      if (thread == 1 || threads == 1) {
        const uint32_t mask = MaskFromBit(bit);
        SelectWords(mask, bX, aX, twiceX[out], W);
        SelectWords(mask, bZ, aZ, twiceZ[out], W);
        this->LadderDouble(twiceX[out], twiceZ[out]);
      }
      previous = bit;
#pragma omp barrier
    }
  }
  // The last step wrote buffer 0 after bit 0; with no step, buffer 1 holds (P, 2P).
  const uint32_t keep = MaskFromBit((k[0] & 1u) | (top == 0 ? 1u : 0u));
  const int in = top == 0 ? 1 : 0;
  SelectWords(keep, sumX[in], twiceX[in], X1, W);
  SelectWords(keep, sumZ[in], twiceZ[in], Z1, W);
  SelectWords(keep, twiceX[in], sumX[in], X2, W);
  SelectWords(keep, twiceZ[in], sumZ[in], Z2, W);
}

}  // namespace cryptolib

#include "cryptolib/f2m/curves/f2m_curve_instances.h"
