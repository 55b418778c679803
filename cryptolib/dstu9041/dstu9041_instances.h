// The DSTU 9041 classes compiled once per field size, in the
// inst_dstu9041_<N>.cpp files; users see them extern.
#pragma once

#include "cryptolib/bignum/reducers/barrett_reducer.h"
#include "cryptolib/dstu9041/dstu9041_crypt_impl.h"
#include "cryptolib/dstu9041/dstu9041_group.h"
#include "cryptolib/dstu9041/dstu9041_system_params.h"
#include "cryptolib/dstu9041/ed_curve_equation_impl.h"
#include "cryptolib/rings/ring_instances.h"
#include "cryptolib/sym/kalyna/kalyna_block_cipher.h"
#include "cryptolib/sym/kalyna/kalyna_key_wrap.h"
#include "cryptolib/sym/kalyna/kalyna_key_wrap_padded.h"

// The key wrap of each size: Kalyna with 256-bit block and key for N = 256
// and 384, 512-bit for 512 and 768; the padded wrap where L exceeds a block.
#define VY_DSTU9041_KW_256 cryptolib::T_DSTU7624_KW<cryptolib::Kalyna256_256>
#define VY_DSTU9041_KW_384 cryptolib::T_DSTU7624_KW_P<cryptolib::Kalyna256_256>
#define VY_DSTU9041_KW_512 cryptolib::T_DSTU7624_KW<cryptolib::Kalyna512_512>
#define VY_DSTU9041_KW_768 cryptolib::T_DSTU7624_KW_P<cryptolib::Kalyna512_512>
#define VY_DSTU9041_CRYPT_CLASSES(APPLY, N)                          \
  APPLY(cryptolib::TDSTU9041Encryptor<N, VY_DSTU9041_KW_##N>)         \
  APPLY(cryptolib::TDSTU9041Decryptor<N, VY_DSTU9041_KW_##N>)

// The parameter-object class of a set (N, c).
#define VY_DSTU9041_PARAMS_CLASS(N, C)                                                                       \
  cryptolib::TDSTU9041FpSystemParams<N, cryptolib::TBigNum<N>, cryptolib::TGMersenneReducer<N, 1, C>,        \
                                     cryptolib::TBarrettReducer<N, cryptolib::TBigNum<N>>>

// The points, curve equation and group kinds of one size.
#define VY_DSTU9041_POINTS_CURVE(N)                                                                         \
  N, cryptolib::TDSTU9041AffineEdCFpPoint<N, cryptolib::TBigNum<N>>,                                        \
      cryptolib::TDSTU9041PrjEdCFpPoint<N, cryptolib::TBigNum<N>>,                                          \
      cryptolib::IFpDSTU9041EdwardsCurveEquation<N, cryptolib::TBigNum<N>>

// Every class of one size except the parameter objects.
#define VY_DSTU9041_SIZE_CLASSES(APPLY, N)                                                                   \
  APPLY(cryptolib::TFpDSTU9041EllipticCurveEquationE<N, cryptolib::TBigNum<N>>)                              \
  APPLY(cryptolib::TAdditiveGroup<VY_DSTU9041_POINTS_CURVE(N)>)                                             \
  APPLY(cryptolib::TAdditiveGroupMx<VY_DSTU9041_POINTS_CURVE(N)>)                                           \
  APPLY(cryptolib::TAdditiveGroupPre<VY_DSTU9041_POINTS_CURVE(N), cryptolib::SEdCDSTU9041CommonSystemParams>) \
  APPLY(cryptolib::TAdditiveGroupPreMx<VY_DSTU9041_POINTS_CURVE(N)>)

#define VY_DSTU9041_EXTERN(...) extern template class __VA_ARGS__;
#define VY_DSTU9041_EXTERN_SIZE(N) \
  VY_DSTU9041_SIZE_CLASSES(VY_DSTU9041_EXTERN, N) VY_DSTU9041_CRYPT_CLASSES(VY_DSTU9041_EXTERN, N)
#define VY_DSTU9041_EXTERN_SET(N, C) VY_DSTU9041_EXTERN(VY_DSTU9041_PARAMS_CLASS(N, C))
VY_DSTU9041_EXTERN_SIZE(256)
VY_DSTU9041_EXTERN_SIZE(384)
VY_DSTU9041_EXTERN_SIZE(512)
VY_DSTU9041_EXTERN_SIZE(768)
VY_DSTU9041_PRIMES(VY_DSTU9041_EXTERN_SET)
#undef VY_DSTU9041_EXTERN_SET
#undef VY_DSTU9041_EXTERN_SIZE
#undef VY_DSTU9041_EXTERN

// The body of NewDSTU9041Decryptor<N> (dstu9041_factory.h): a new parameter
// object of the set, found by its c among the sets of size N, and the
// decryptor over it.
#define VY_DSTU9041_DECRYPTOR_MAKER(N)                                                                        \
  namespace cryptolib {                                                                                       \
  IEPrivateKey* NewDSTU9041Decryptor##N(int set, uint32_t code, IRNG* rng, uint8_t precompute, int32_t backEnd) { \
    std::shared_ptr<IFpDSTU9041EdCSystemParams<N, TBigNum<N>>> params;                                        \
    switch (DSTU9041CommonSystemParamsTable[set].c) {                                                         \
      VY_DSTU9041_PRIMES_##N(VY_DSTU9041_PARAMS_CASE) default : return nullptr;                               \
    }                                                                                                         \
    return CreateDSTU9041Decryptor<N, VY_DSTU9041_KW_##N>(code, rng, std::move(params));                      \
  }                                                                                                           \
  }
#define VY_DSTU9041_PARAMS_CASE(N, C)                                           \
  case C:                                                                       \
    params.reset(new VY_DSTU9041_PARAMS_CLASS(N, C)(set, precompute, backEnd)); \
    break;
