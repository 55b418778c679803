// The DSTU 4145 flavour and the parallel flavours of the binary curve.
//
// DSTU 4145: the unprefixed compressed form is that of DSTU 4145-2002 (the
// trace of y/x in the lowest bit of x), random points keep the solver's root,
// and ScalarFromX gives x unreduced (the signature makes its own integer).
//
// Parallel: the ladder steps run their addition and their doubling on two
// threads of one region, from the degree where that pays (see
// kTwoSectionMinDegree); the steps and the result are those of the serial
// ladder, with one thread or two.
#pragma once

#if VY_USE_OPENMP
#include <omp.h>
#endif

#include "cryptolib/common/constant_time.h"
#include "cryptolib/ec/f2m/f2m_curve_equation.h"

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

  // The smallest degree at which the two sections beat the serial ladder;
  // below it the parallel class runs the serial steps. Every step ends at a
  // barrier, and measured with vy_bench (two sections forced, beside the
  // serial ladder, two threads on a loaded 8-core machine) no field reaches
  // it: CPU time per multiplication, serial against two sections, m = 257
  // 0.24 ms against 0.3 s to 0.5 s, m = 283 0.28 ms against 1.9 ms to 0.57 s,
  // m = 431 0.54 ms against 4.8 ms to 0.88 s.
  static constexpr int kTwoSectionMinDegree = 1024;

 protected:
  void LadderSteps(const E& x, const uint32_t* k, int top, E& X1, E& Z1, E& X2, E& Z2) const override;
  // The steps in one two-thread region, whatever the degree.
  void LadderStepsTwoSections(const E& x, const uint32_t* k, int top, E& X1, E& Z1, E& X2, E& Z2) const;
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
#if VY_USE_OPENMP
  if (m >= kTwoSectionMinDegree && !omp_in_parallel()) {
    LadderStepsTwoSections(x, k, top, X1, Z1, X2, Z2);
    return;
  }
#endif
  Base::LadderSteps(x, k, top, X1, Z1, X2, Z2);
}

template <int m, class E>
void TF2mEllipticCurveEquationWMx<m, E>::LadderStepsTwoSections(const E& x, const uint32_t* k, int top, E& X1,
                                                                E& Z1, E& X2, E& Z2) const {
  using Words = typename E::Words;
  constexpr int W = E::kWords;
  // Step j reads buffer (j + 1) & 1 and writes buffer j & 1; the pair before
  // the first step, (P, 2P), stands as after a 1 bit.
  E sumX[2], sumZ[2], twiceX[2], twiceZ[2];
  const int first = top & 1;
  Words::Copy(sumX[first], X1);
  Words::Copy(sumZ[first], Z1);
  Words::Copy(twiceX[first], X2);
  Words::Copy(twiceZ[first], Z2);
  uint32_t previous = 1;
#pragma omp parallel num_threads(2) default(shared) firstprivate(previous)
  {
#if VY_USE_OPENMP
    const int thread = omp_get_thread_num(), threads = omp_get_num_threads();
#else
    const int thread = 0, threads = 1;
#endif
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
  // The last step (or none, top = 0) left the pair in buffer 0.
  const uint32_t keep = MaskFromBit((k[0] & 1u) | (top == 0 ? 1u : 0u));
  SelectWords(keep, sumX[0], twiceX[0], X1, W);
  SelectWords(keep, sumZ[0], twiceZ[0], Z1, W);
  SelectWords(keep, twiceX[0], sumX[0], X2, W);
  SelectWords(keep, twiceZ[0], sumZ[0], Z2, W);
}

}  // namespace cryptolib

#include "cryptolib/ec/f2m/f2m_curve_instances.h"
