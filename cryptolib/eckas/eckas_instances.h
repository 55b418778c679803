// The key-agreement classes over the binary curves of the DSTU 4145 sizes,
// compiled once in the inst_eckas_*.cpp file of their size group. Include
// this header to use them.
#pragma once

#include "cryptolib/ec/iec_system_params.h"
#include "cryptolib/eckas/eckas_private_key.h"
#include "cryptolib/eckas/eckas_public_key.h"

// One size group per instance file, to keep each file's compile short.
#define VY_ECKAS_BINARY_SIZES_163(X) X(163) X(167)
#define VY_ECKAS_BINARY_SIZES_173(X) X(173) X(179)
#define VY_ECKAS_BINARY_SIZES_191(X) X(191) X(233)
#define VY_ECKAS_BINARY_SIZES_257(X) X(257) X(307)
#define VY_ECKAS_BINARY_SIZES_367(X) X(367) X(431)
#define VY_ECKAS_BINARY_SIZES(X)                                                   \
  VY_ECKAS_BINARY_SIZES_163(X) VY_ECKAS_BINARY_SIZES_173(X) VY_ECKAS_BINARY_SIZES_191(X) \
      VY_ECKAS_BINARY_SIZES_257(X) VY_ECKAS_BINARY_SIZES_367(X)

#define VY_ECKAS_BINARY_ARGS(N)                                                              \
  N, cryptolib::TBigPoly<N>, cryptolib::IECSystemParams<N, cryptolib::TBigPoly<N>>,          \
      cryptolib::IEllipticCurveEquation<N, cryptolib::TBigPoly<N>>

// The public-key class and the nine scheme classes over the template
// arguments ARGS(N).
#define VY_ECKAS_SCHEME_CLASSES(APPLY, ARGS, N)                                    \
  APPLY(cryptolib::TECKASPublicKey<ARGS(N)>)                                       \
  APPLY(cryptolib::TECKASPrivateKey<ARGS(N)>)                                      \
  APPLY(cryptolib::TECKASScheme<ARGS(N), cryptolib::eckas::kDH1>)                  \
  APPLY(cryptolib::TECKASScheme<ARGS(N), cryptolib::eckas::kDH2>)                  \
  APPLY(cryptolib::TECKASScheme<ARGS(N), cryptolib::eckas::kDH2U>)                 \
  APPLY(cryptolib::TECKASScheme<ARGS(N), cryptolib::eckas::kEGUInitiator>)         \
  APPLY(cryptolib::TECKASScheme<ARGS(N), cryptolib::eckas::kEGUResponder>)         \
  APPLY(cryptolib::TECKASScheme<ARGS(N), cryptolib::eckas::kMQV1>)                 \
  APPLY(cryptolib::TECKASScheme<ARGS(N), cryptolib::eckas::kMQV1UInitiator>)       \
  APPLY(cryptolib::TECKASScheme<ARGS(N), cryptolib::eckas::kMQV1UResponder>)       \
  APPLY(cryptolib::TECKASScheme<ARGS(N), cryptolib::eckas::kMQV2U>)
#define VY_ECKAS_CLASSES(APPLY, N) VY_ECKAS_SCHEME_CLASSES(APPLY, VY_ECKAS_BINARY_ARGS, N)

#define VY_ECKAS_EXTERN(...) extern template class __VA_ARGS__;
#define VY_ECKAS_EXTERN_SIZE(N) VY_ECKAS_CLASSES(VY_ECKAS_EXTERN, N)
VY_ECKAS_BINARY_SIZES(VY_ECKAS_EXTERN_SIZE)
#undef VY_ECKAS_EXTERN_SIZE
#undef VY_ECKAS_EXTERN
