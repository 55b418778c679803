// The RFC 8032 classes compiled once per curve, in inst_rfc8032_<N>.cpp;
// users see them extern.
#pragma once

#include "cryptolib/bignum/reducers/barrett_reducer.h"
#include "cryptolib/bignum/reducers/gmersenne_reducer.h"
#include "cryptolib/ec/ec_signature.h"
#include "cryptolib/rfc8032/eddsa_keys.h"
#include "cryptolib/rfc8032/rfc8032_system_params.h"
#include "cryptolib/rings/ring_instances.h"

#define VY_RFC8032_PARAMS_CLASS(N, C)                                                                      \
  cryptolib::TRFC8032FpSystemParams<N, cryptolib::TBigNum<N>, cryptolib::TGMersenneReducer<N, 0, C>,       \
                                    cryptolib::TBarrettReducer<N, cryptolib::TBigNum<N>>>
#define VY_RFC8032_POINTS_CURVE(N)                                                                         \
  N, cryptolib::TRFC8032AffineEdCFpPoint<N, cryptolib::TBigNum<N>>,                                        \
      cryptolib::TRFC8032PrjEdCFpPoint<N, cryptolib::TBigNum<N>>,                                          \
      cryptolib::IFpRFC8032EdwardsCurveEquation<N, cryptolib::TBigNum<N>>

// Every class of one curve (N, c of the prime's reducer).
#define VY_RFC8032_CLASSES(APPLY, N, C)                                                                    \
  APPLY(cryptolib::TFpRFC8032EdwardsCurveEquation<N, cryptolib::TBigNum<N>>)                               \
  APPLY(cryptolib::TAdditiveGroup<VY_RFC8032_POINTS_CURVE(N)>)                                             \
  APPLY(cryptolib::TAdditiveGroupMx<VY_RFC8032_POINTS_CURVE(N)>)                                           \
  APPLY(cryptolib::TAdditiveGroupPre<VY_RFC8032_POINTS_CURVE(N), cryptolib::SEdCRFC8032CommonSystemParams>) \
  APPLY(cryptolib::TAdditiveGroupPreMx<VY_RFC8032_POINTS_CURVE(N)>)                                        \
  APPLY(VY_RFC8032_PARAMS_CLASS(N, C))                                                                     \
  APPLY(cryptolib::TEdDSASigner<N>)                                                                        \
  APPLY(cryptolib::TEdDSAVerifier<N>)                                                                      \
  APPLY(cryptolib::TEdDSADomain<N>)

#define VY_RFC8032_EXTERN(...) extern template class __VA_ARGS__;
VY_RFC8032_CLASSES(VY_RFC8032_EXTERN, 255, 19)
VY_RFC8032_CLASSES(VY_RFC8032_EXTERN, 448, 0)
#undef VY_RFC8032_EXTERN

namespace cryptolib {

// A signer over a new parameter object of the curve (N = 255 or 448) with
// its precomputed table, or null when nothing could be built.
IDSPrivateKey* NewEdDSASigner255(uint32_t code, IRNG* rng, int32_t mode);
IDSPrivateKey* NewEdDSASigner448(uint32_t code, IRNG* rng, int32_t mode);

}  // namespace cryptolib
