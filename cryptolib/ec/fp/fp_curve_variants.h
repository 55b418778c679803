// The prime-field curve classes by how they hold their coefficients, each
// with its parallel (Mx) twin:
//
// TFpEllipticCurveEquationW: a small signed a (every FIPS 186-3 prime curve
// and RFC 5639 t1 curve has a = -3), b an element.
// TFpBrEllipticCurveEquationW: a and b elements (RFC 5639 r1).
// TFpKoblitzCurveEquation: a = 0 and a small b (SEC 2 k-curves), behind
// IKoblitzCurveEquation so that it never pairs with the other families.
//
// The Mx classes run the ladder of Multiply on two threads (fp_two_thread_
// ladder.h) and are otherwise their serial classes.
#pragma once

#include "cryptolib/ec/fp/fp_curve_equation.h"
#include "cryptolib/ec/fp/fp_two_thread_ladder.h"

namespace cryptolib {

template <int m>
using TFpCurveW = TFpCurveEquation<m, IEllipticCurveEquation<m, TBigNum<m>>, TFpSmallA<m>>;
template <int m>
using TFpCurveBr = TFpCurveEquation<m, IEllipticCurveEquation<m, TBigNum<m>>, TFpElementA<m>>;
template <int m>
using TFpCurveKoblitz = TFpCurveEquation<m, IKoblitzCurveEquation<m, TBigNum<m>>, TFpZeroA<m>>;

template <int m>
class TFpEllipticCurveEquationW : public TFpCurveW<m> {
 public:
  TFpEllipticCurveEquationW(int32_t a, const TBigNum<m>& b, const typename TFpCurveW<m>::CoordinateField* field,
                            const typename TFpCurveW<m>::OrderField* orderField)
      : TFpCurveW<m>(TFpSmallA<m>{a, b}, field, orderField) {}
};

template <int m>
class TFpBrEllipticCurveEquationW : public TFpCurveBr<m> {
 public:
  TFpBrEllipticCurveEquationW(const TBigNum<m>& a, const TBigNum<m>& b,
                              const typename TFpCurveBr<m>::CoordinateField* field,
                              const typename TFpCurveBr<m>::OrderField* orderField)
      : TFpCurveBr<m>(TFpElementA<m>{a, b}, field, orderField) {}
};

template <int m>
class TFpKoblitzCurveEquation : public TFpCurveKoblitz<m> {
 public:
  TFpKoblitzCurveEquation(uint32_t b, const typename TFpCurveKoblitz<m>::CoordinateField* field,
                          const typename TFpCurveKoblitz<m>::OrderField* orderField)
      : TFpCurveKoblitz<m>(TFpZeroA<m>{b}, field, orderField) {}
};

template <int m>
class TFpEllipticCurveEquationWMx : public TFpTwoThreadLadder<m, TFpEllipticCurveEquationW<m>> {
 public:
  using TFpTwoThreadLadder<m, TFpEllipticCurveEquationW<m>>::TFpTwoThreadLadder;
};

template <int m>
class TFpBrEllipticCurveEquationWMx : public TFpTwoThreadLadder<m, TFpBrEllipticCurveEquationW<m>> {
 public:
  using TFpTwoThreadLadder<m, TFpBrEllipticCurveEquationW<m>>::TFpTwoThreadLadder;
};

template <int m>
class TFpKoblitzCurveEquationMx : public TFpTwoThreadLadder<m, TFpKoblitzCurveEquation<m>> {
 public:
  using TFpTwoThreadLadder<m, TFpKoblitzCurveEquation<m>>::TFpTwoThreadLadder;
};

}  // namespace cryptolib

#include "cryptolib/ec/fp/fp_curve_instances.h"
