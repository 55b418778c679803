// The RFC 7748 classes compiled once per curve, in inst_rfc7748_<N>.cpp;
// users see them extern.
#pragma once

#include "cryptolib/bignum/reducers/barrett_reducer.h"
#include "cryptolib/bignum/reducers/gmersenne_reducer.h"
#include "cryptolib/rfc7748/rfc7748_system_params.h"
#include "cryptolib/rfc7748/x25519_keys.h"
#include "cryptolib/rings/ring_instances.h"

#define VY_RFC7748_PARAMS_CLASS(N, C)                                                                      \
  cryptolib::TRFC7748FpSystemParams<N, cryptolib::TBigNum<N>, cryptolib::TGMersenneReducer<N, 0, C>,       \
                                    cryptolib::TBarrettReducer<N, cryptolib::TBigNum<N>>>
#define VY_RFC7748_POINTS_CURVE(N)                                                                         \
  N, cryptolib::TAffineMCFpPoint<N, cryptolib::TBigNum<N>>, cryptolib::TPrjMCFpPoint<N, cryptolib::TBigNum<N>>, \
      cryptolib::IFpMontgomeryCurveEquation<N, cryptolib::TBigNum<N>>

// Every class of one curve (N, c of the prime's reducer).
#define VY_RFC7748_CLASSES(APPLY, N, C)                                                                    \
  APPLY(cryptolib::TFpMontgomeryCurveEquation<N, cryptolib::TBigNum<N>>)                                   \
  APPLY(cryptolib::TAdditiveGroup<VY_RFC7748_POINTS_CURVE(N)>)                                             \
  APPLY(cryptolib::TAdditiveGroupMx<VY_RFC7748_POINTS_CURVE(N)>)                                           \
  APPLY(cryptolib::TAdditiveGroupPre<VY_RFC7748_POINTS_CURVE(N), cryptolib::SMCRFC7748CommonSystemParams>) \
  APPLY(cryptolib::TAdditiveGroupPreMx<VY_RFC7748_POINTS_CURVE(N)>)                                        \
  APPLY(VY_RFC7748_PARAMS_CLASS(N, C))                                                                     \
  APPLY(cryptolib::TEdCKASDH1Initiator<N>)                                                                 \
  APPLY(cryptolib::TEdCKASDH1PublicKey<N>)

#define VY_RFC7748_EXTERN(...) extern template class __VA_ARGS__;
VY_RFC7748_CLASSES(VY_RFC7748_EXTERN, 255, 19)
VY_RFC7748_CLASSES(VY_RFC7748_EXTERN, 448, 0)
#undef VY_RFC7748_EXTERN

namespace cryptolib {

// A private-side object over a new parameter object of the curve (with its
// shared comb table), or null when nothing could be built.
IKASPrivateKey* NewX25519KeyAgreement(uint32_t code, IRNG* rng, int32_t mode);
IKASPrivateKey* NewX448KeyAgreement(uint32_t code, IRNG* rng, int32_t mode);

}  // namespace cryptolib
