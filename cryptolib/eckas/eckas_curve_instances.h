// The key-agreement classes over the FIPS 186-3, RFC 5639 and SEC 2 curves,
// compiled once in the inst_eckas_{fp,f2m,br,kc}_*.cpp file of their size
// group. Each family is seen through its own parameter interface:
// IECSystemParams (FIPS 186-3 prime and binary curves, RFC 5639 t1 curves),
// IECBrSystemParams (RFC 5639 r1 curves) and IKCSystemParams (SEC 2
// k-curves, secp224k1 at the 225 bits of its order). The FIPS 186-3 binary
// curves of 163 and 233 bits use the DSTU 4145 sizes' classes
// (eckas_instances.h).
#pragma once

#include "cryptolib/ecparams/system_param_interfaces.h"
#include "cryptolib/eckas/eckas_instances.h"

// The small-a prime class: every t1 size and the FIPS 186-3 prime sizes.
#define VY_ECKAS_FP_SIZES_160(X) X(160) X(192)
#define VY_ECKAS_FP_SIZES_224(X) X(224) X(256)
#define VY_ECKAS_FP_SIZES_320(X) X(320) X(384)
#define VY_ECKAS_FP_SIZES_512(X) X(512) X(521)
#define VY_ECKAS_FP_SIZES(X) \
  VY_ECKAS_FP_SIZES_160(X) VY_ECKAS_FP_SIZES_224(X) VY_ECKAS_FP_SIZES_320(X) VY_ECKAS_FP_SIZES_512(X)
// The FIPS 186-3 binary sizes the DSTU 4145 classes do not cover.
#define VY_ECKAS_F2M_SIZES_283(X) X(283) X(409)
#define VY_ECKAS_F2M_SIZES_571(X) X(571)
#define VY_ECKAS_F2M_SIZES(X) VY_ECKAS_F2M_SIZES_283(X) VY_ECKAS_F2M_SIZES_571(X)
// The RFC 5639 r1 class.
#define VY_ECKAS_BR_SIZES_160(X) X(160) X(192)
#define VY_ECKAS_BR_SIZES_224(X) X(224) X(256)
#define VY_ECKAS_BR_SIZES_320(X) X(320) X(384)
#define VY_ECKAS_BR_SIZES_512(X) X(512)
#define VY_ECKAS_BR_SIZES(X) \
  VY_ECKAS_BR_SIZES_160(X) VY_ECKAS_BR_SIZES_224(X) VY_ECKAS_BR_SIZES_320(X) VY_ECKAS_BR_SIZES_512(X)
// The SEC 2 k-curve class.
#define VY_ECKAS_KC_SIZES_192(X) X(192) X(225)
#define VY_ECKAS_KC_SIZES_256(X) X(256)
#define VY_ECKAS_KC_SIZES(X) VY_ECKAS_KC_SIZES_192(X) VY_ECKAS_KC_SIZES_256(X)

#define VY_ECKAS_FP_ARGS(N)                                                                  \
  N, cryptolib::TBigNum<N>, cryptolib::IECSystemParams<N, cryptolib::TBigNum<N>>,           \
      cryptolib::IEllipticCurveEquation<N, cryptolib::TBigNum<N>>
#define VY_ECKAS_BR_ARGS(N)                                                                  \
  N, cryptolib::TBigNum<N>, cryptolib::IECBrSystemParams<N>,                                \
      cryptolib::IEllipticCurveEquation<N, cryptolib::TBigNum<N>>
#define VY_ECKAS_KC_ARGS(N)                                                                  \
  N, cryptolib::TBigNum<N>, cryptolib::IKCSystemParams<N>, cryptolib::IKoblitzCurveEquation<N, cryptolib::TBigNum<N>>

#define VY_ECKAS_FP_CLASSES(APPLY, N) VY_ECKAS_SCHEME_CLASSES(APPLY, VY_ECKAS_FP_ARGS, N)
#define VY_ECKAS_F2M_CLASSES(APPLY, N) VY_ECKAS_SCHEME_CLASSES(APPLY, VY_ECKAS_BINARY_ARGS, N)
#define VY_ECKAS_BR_CLASSES(APPLY, N) VY_ECKAS_SCHEME_CLASSES(APPLY, VY_ECKAS_BR_ARGS, N)
#define VY_ECKAS_KC_CLASSES(APPLY, N) VY_ECKAS_SCHEME_CLASSES(APPLY, VY_ECKAS_KC_ARGS, N)

#define VY_ECKAS_CURVE_EXTERN(...) extern template class __VA_ARGS__;
#define VY_ECKAS_CURVE_EXTERN_FP(N) VY_ECKAS_FP_CLASSES(VY_ECKAS_CURVE_EXTERN, N)
#define VY_ECKAS_CURVE_EXTERN_F2M(N) VY_ECKAS_F2M_CLASSES(VY_ECKAS_CURVE_EXTERN, N)
#define VY_ECKAS_CURVE_EXTERN_BR(N) VY_ECKAS_BR_CLASSES(VY_ECKAS_CURVE_EXTERN, N)
#define VY_ECKAS_CURVE_EXTERN_KC(N) VY_ECKAS_KC_CLASSES(VY_ECKAS_CURVE_EXTERN, N)
VY_ECKAS_FP_SIZES(VY_ECKAS_CURVE_EXTERN_FP)
VY_ECKAS_F2M_SIZES(VY_ECKAS_CURVE_EXTERN_F2M)
VY_ECKAS_BR_SIZES(VY_ECKAS_CURVE_EXTERN_BR)
VY_ECKAS_KC_SIZES(VY_ECKAS_CURVE_EXTERN_KC)
#undef VY_ECKAS_CURVE_EXTERN_KC
#undef VY_ECKAS_CURVE_EXTERN_BR
#undef VY_ECKAS_CURVE_EXTERN_F2M
#undef VY_ECKAS_CURVE_EXTERN_FP
#undef VY_ECKAS_CURVE_EXTERN
