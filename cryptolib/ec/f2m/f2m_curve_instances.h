// The binary curve classes compiled once, in the inst_curves_*.cpp file of
// their size group. The generic and parallel classes exist for every size
// (the parallel one is also the base of the parallel DSTU 4145 class), the
// DSTU 4145 classes for the ten DSTU 4145 sizes.
#pragma once

#include "cryptolib/ec/f2m/f2m_curve_equation.h"
#include "cryptolib/ec/f2m/f2m_curve_variants.h"

#define VY_F2M_CURVE_SIZES_SMALL(X) X(163, 1) X(167, 1) X(173, 1) X(179, 1) X(191, 1)
#define VY_F2M_CURVE_SIZES_MEDIUM(X) X(233, 1) X(257, 1) X(283, 0) X(307, 1)
#define VY_F2M_CURVE_SIZES_LARGE(X) X(367, 1) X(409, 0) X(431, 1) X(571, 0)

#define VY_F2M_CURVE_CLASSES_0(APPLY, M)                                   \
  APPLY(cryptolib::TF2mEllipticCurveEquationW<M, cryptolib::TBigPoly<M>>) \
  APPLY(cryptolib::TF2mEllipticCurveEquationWMx<M, cryptolib::TBigPoly<M>>)
#define VY_F2M_CURVE_CLASSES_1(APPLY, M)                                     \
  VY_F2M_CURVE_CLASSES_0(APPLY, M)                                          \
  APPLY(cryptolib::TUAF2mEllipticCurveEquationW<M, cryptolib::TBigPoly<M>>) \
  APPLY(cryptolib::TUAF2mEllipticCurveEquationWMx<M, cryptolib::TBigPoly<M>>)
// DSTU is 1 where the size has DSTU 4145 classes.
#define VY_F2M_CURVE_CLASSES(APPLY, M, DSTU) VY_F2M_CURVE_CLASSES_##DSTU(APPLY, M)

#define VY_F2M_CURVE_EXTERN(...) extern template class __VA_ARGS__;
#define VY_F2M_CURVE_EXTERN_SIZE(M, DSTU) VY_F2M_CURVE_CLASSES(VY_F2M_CURVE_EXTERN, M, DSTU)
VY_F2M_CURVE_SIZES_SMALL(VY_F2M_CURVE_EXTERN_SIZE)
VY_F2M_CURVE_SIZES_MEDIUM(VY_F2M_CURVE_EXTERN_SIZE)
VY_F2M_CURVE_SIZES_LARGE(VY_F2M_CURVE_EXTERN_SIZE)
#undef VY_F2M_CURVE_EXTERN_SIZE
#undef VY_F2M_CURVE_EXTERN
