// The prime-field curve classes compiled once, in the inst_curves_*.cpp file
// of their family and size group; every class with its Mx twin.
#pragma once

#include "cryptolib/ec/fp/fp_curve_variants.h"

// Two sizes per translation unit: inst_curves_<family>_<sizes>.cpp.
#define VY_FP_CURVE_SIZES_W_160_192(X) X(160) X(192)
#define VY_FP_CURVE_SIZES_W_224_256(X) X(224) X(256)
#define VY_FP_CURVE_SIZES_W_320_384(X) X(320) X(384)
#define VY_FP_CURVE_SIZES_W_512_521(X) X(512) X(521)
#define VY_FP_CURVE_SIZES_BR_160_192(X) X(160) X(192)
#define VY_FP_CURVE_SIZES_BR_224_256(X) X(224) X(256)
#define VY_FP_CURVE_SIZES_BR_320_384(X) X(320) X(384)
// RFC 5639 stops at 512 bits, so this group has a single size and no 521 partner.
#define VY_FP_CURVE_SIZES_BR_512(X) X(512)
// secp224k1 at 224 bits and, with its 225-bit order, at 225.
#define VY_FP_CURVE_SIZES_KOBLITZ_192_224(X) X(192) X(224)
#define VY_FP_CURVE_SIZES_KOBLITZ_225_256(X) X(225) X(256)

// The shared base has its own entry because explicitly instantiating a derived class does not
// instantiate the members it inherits. Its interface and coefficient arguments are part of the
// type: a different holder here would name another specialization and leave the one in use
// uncovered.
#define VY_FP_CURVE_CLASSES_W(APPLY, M)                \
  APPLY(cryptolib::TFpCurveEquation<M, cryptolib::IEllipticCurveEquation<M, cryptolib::TBigNum<M>>, cryptolib::TFpSmallA<M>>)                       \
  APPLY(cryptolib::TFpEllipticCurveEquationW<M>)       \
  APPLY(cryptolib::TFpTwoThreadLadder<M, cryptolib::TFpEllipticCurveEquationW<M>>) \
  APPLY(cryptolib::TFpEllipticCurveEquationWMx<M>)
#define VY_FP_CURVE_CLASSES_BR(APPLY, M)               \
  APPLY(cryptolib::TFpCurveEquation<M, cryptolib::IEllipticCurveEquation<M, cryptolib::TBigNum<M>>, cryptolib::TFpElementA<M>>)                      \
  APPLY(cryptolib::TFpBrEllipticCurveEquationW<M>)     \
  APPLY(cryptolib::TFpTwoThreadLadder<M, cryptolib::TFpBrEllipticCurveEquationW<M>>) \
  APPLY(cryptolib::TFpBrEllipticCurveEquationWMx<M>)
// Here the base is built on IKoblitzCurveEquation and TFpZeroA, so it is a distinct type from the
// W and BR bases even at the same M.
#define VY_FP_CURVE_CLASSES_KOBLITZ(APPLY, M)          \
  APPLY(cryptolib::TFpCurveEquation<M, cryptolib::IKoblitzCurveEquation<M, cryptolib::TBigNum<M>>, cryptolib::TFpZeroA<M>>)                 \
  APPLY(cryptolib::TFpKoblitzCurveEquation<M>)         \
  APPLY(cryptolib::TFpTwoThreadLadder<M, cryptolib::TFpKoblitzCurveEquation<M>>) \
  APPLY(cryptolib::TFpKoblitzCurveEquationMx<M>)

// Variadic because angle brackets do not shield commas from the preprocessor: a class such as
// TFpTwoThreadLadder<M, ...> arrives as several arguments, and __VA_ARGS__ joins them again.
#define VY_FP_CURVE_EXTERN(...) extern template class __VA_ARGS__;
#define VY_FP_CURVE_EXTERN_W(M) VY_FP_CURVE_CLASSES_W(VY_FP_CURVE_EXTERN, M)
#define VY_FP_CURVE_EXTERN_BR(M) VY_FP_CURVE_CLASSES_BR(VY_FP_CURVE_EXTERN, M)
#define VY_FP_CURVE_EXTERN_KOBLITZ(M) VY_FP_CURVE_CLASSES_KOBLITZ(VY_FP_CURVE_EXTERN, M)
// Expands to VY_FP_CURVE_EXTERN_W(160) and (192), thus eight extern declarations. Each one
// suppresses implicit instantiation of the non-inline members in the including file, so a size
// added to a list needs a matching explicit instantiation in exactly one source file, or linking
// fails.
VY_FP_CURVE_SIZES_W_160_192(VY_FP_CURVE_EXTERN_W)
VY_FP_CURVE_SIZES_W_224_256(VY_FP_CURVE_EXTERN_W)
VY_FP_CURVE_SIZES_W_320_384(VY_FP_CURVE_EXTERN_W)
VY_FP_CURVE_SIZES_W_512_521(VY_FP_CURVE_EXTERN_W)
VY_FP_CURVE_SIZES_BR_160_192(VY_FP_CURVE_EXTERN_BR)
VY_FP_CURVE_SIZES_BR_224_256(VY_FP_CURVE_EXTERN_BR)
VY_FP_CURVE_SIZES_BR_320_384(VY_FP_CURVE_EXTERN_BR)
VY_FP_CURVE_SIZES_BR_512(VY_FP_CURVE_EXTERN_BR)
VY_FP_CURVE_SIZES_KOBLITZ_192_224(VY_FP_CURVE_EXTERN_KOBLITZ)
VY_FP_CURVE_SIZES_KOBLITZ_225_256(VY_FP_CURVE_EXTERN_KOBLITZ)
#undef VY_FP_CURVE_EXTERN_KOBLITZ
#undef VY_FP_CURVE_EXTERN_BR
#undef VY_FP_CURVE_EXTERN_W
#undef VY_FP_CURVE_EXTERN
