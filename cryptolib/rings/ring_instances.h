// The ring and prime-field classes compiled once, in the inst_*.cpp files.
#pragma once

#include "cryptolib/bignum/reducers/barrett_reducer.h"
#include "cryptolib/bignum/reducers/gmersenne_reducer.h"
#include "cryptolib/bignum/reducers/mersenne_reducer.h"
#include "cryptolib/rings/fp_field.h"
#include "cryptolib/rings/int_mont_ring.h"
#include "cryptolib/rings/int_ring.h"

// Sizes with every back-end under every Barrett reducer, and sizes with the
// matched pairs plus the parallel back-ends under the single-thread reducer.
#define VY_RING_SIZES_ALL_PAIRS(X) \
  X(256) X(512) X(768) X(1024) X(1536) X(2048) X(3584) X(3840) X(4096) X(7680) X(8192)
#define VY_RING_SIZES_FEW_PAIRS(X) X(3072) X(7168) X(15360) X(16384)
// Sizes with a precomputing Montgomery ring.
#define VY_RING_SIZES_PRE(X) \
  X(512) X(1024) X(1536) X(2048) X(3072) X(4096) X(7168) X(7680) X(8192) X(15360) X(16384)
// Prime fields over the Barrett reducer.
#define VY_FIELD_SIZES_BARRETT(X)                                                                             \
  X(160) X(163) X(167) X(173) X(179) X(191) X(192) X(224) X(225) X(233) X(255) X(256) X(257) X(283) X(307) \
  X(320) X(367) X(384) X(409) X(431) X(448) X(512) X(521) X(571) X(768)

// Prime fields reduced by folding instead of Barrett: P-192, P-224, P-256,
// P-384, P-521, 2^255 - 19 and 2^448 - 2^224 - 1.
#define VY_FIELDS_FOLD_REDUCED(APPLY)                                                     \
  APPLY(cryptolib::TFpField<192, cryptolib::TMersenneReducer<192, 0>>)               \
  APPLY(cryptolib::TFpField<224, cryptolib::TMersenneReducer<224, 0>>)               \
  APPLY(cryptolib::TFpField<256, cryptolib::TMersenneReducer<256, 0>>)               \
  APPLY(cryptolib::TFpField<384, cryptolib::TMersenneReducer<384, 0>>)               \
  APPLY(cryptolib::TFpField<521, cryptolib::TMersenneReducer<521, 0>>)               \
  APPLY(cryptolib::TFpField<255, cryptolib::TGMersenneReducer<255, 0, 19>>)          \
  APPLY(cryptolib::TFpField<448, cryptolib::TGMersenneReducer<448, 0, 0>>)

// The prime fields of the DSTU 9041 primes 2^N - c, five per size.
#define VY_DSTU9041_PRIMES_256(X) X(256, 435) X(256, 587) X(256, 923) X(256, 1299) X(256, 1539)
#define VY_DSTU9041_PRIMES_384(X) X(384, 2147) X(384, 3819) X(384, 4283) X(384, 7275) X(384, 7467)
#define VY_DSTU9041_PRIMES_512(X) X(512, 875) X(512, 1827) X(512, 3459) X(512, 4475) X(512, 6579)
#define VY_DSTU9041_PRIMES_768(X) X(768, 9659) X(768, 10923) X(768, 12963) X(768, 15963) X(768, 22467)
#define VY_DSTU9041_PRIMES(X) \
  VY_DSTU9041_PRIMES_256(X) VY_DSTU9041_PRIMES_384(X) VY_DSTU9041_PRIMES_512(X) VY_DSTU9041_PRIMES_768(X)
#define VY_FIELD_DSTU9041(APPLY, N, C) APPLY(cryptolib::TFpField<N, cryptolib::TGMersenneReducer<N, 1, C>>)

#define VY_RING_CLASS(KIND, N, T, R) KIND<N, cryptolib::TBigReg<N>, T<N>, R<N, T<N>>>
#define VY_RING_MATCHED(APPLY, KIND, N)                                              \
  APPLY(VY_RING_CLASS(KIND, N, cryptolib::TLargeNum, cryptolib::TBarrettReducer))    \
  APPLY(VY_RING_CLASS(KIND, N, cryptolib::TLargeNum2x, cryptolib::TBarrettReducer2x)) \
  APPLY(VY_RING_CLASS(KIND, N, cryptolib::TLargeNumMx, cryptolib::TBarrettReducerMx))
#define VY_RING_PARALLEL_ON_SINGLE_REDUCER(APPLY, KIND, N)                          \
  APPLY(VY_RING_CLASS(KIND, N, cryptolib::TLargeNum2x, cryptolib::TBarrettReducer)) \
  APPLY(VY_RING_CLASS(KIND, N, cryptolib::TLargeNumMx, cryptolib::TBarrettReducer))
#define VY_RING_OTHER_MIXED(APPLY, KIND, N)                                            \
  APPLY(VY_RING_CLASS(KIND, N, cryptolib::TLargeNum, cryptolib::TBarrettReducer2x))    \
  APPLY(VY_RING_CLASS(KIND, N, cryptolib::TLargeNum, cryptolib::TBarrettReducerMx))    \
  APPLY(VY_RING_CLASS(KIND, N, cryptolib::TLargeNum2x, cryptolib::TBarrettReducerMx)) \
  APPLY(VY_RING_CLASS(KIND, N, cryptolib::TLargeNumMx, cryptolib::TBarrettReducer2x))

// Every class of one size: TIntRing and TIntMontRing with all nine pairs, or
// with the matched pairs (TIntMontRing also on the single-thread reducer).
#define VY_RINGS_ALL_PAIRS(APPLY, N)                                   \
  VY_RING_MATCHED(APPLY, cryptolib::TIntRing, N)                       \
  VY_RING_PARALLEL_ON_SINGLE_REDUCER(APPLY, cryptolib::TIntRing, N)    \
  VY_RING_OTHER_MIXED(APPLY, cryptolib::TIntRing, N)                   \
  VY_RING_MATCHED(APPLY, cryptolib::TIntMontRing, N)                   \
  VY_RING_PARALLEL_ON_SINGLE_REDUCER(APPLY, cryptolib::TIntMontRing, N) \
  VY_RING_OTHER_MIXED(APPLY, cryptolib::TIntMontRing, N)
#define VY_RINGS_FEW_PAIRS(APPLY, N)             \
  VY_RING_MATCHED(APPLY, cryptolib::TIntRing, N) \
  VY_RING_MATCHED(APPLY, cryptolib::TIntMontRing, N) \
  VY_RING_PARALLEL_ON_SINGLE_REDUCER(APPLY, cryptolib::TIntMontRing, N)
#define VY_RINGS_PRE(APPLY, N) VY_RING_MATCHED(APPLY, cryptolib::TIntMontRingPre, N)
#define VY_FIELD_BARRETT(APPLY, N) \
  APPLY(cryptolib::TFpField<N, cryptolib::TBarrettReducer<N, cryptolib::TBigNum<N>>>)

// The Montgomery rings alone, and the bit-by-bit exponentiation loop of
// their Pow slots: compiled beside the rings, so that a unit that calls the
// loop directly takes the library's copy instead of compiling its own.
#define VY_MONT_RINGS_ALL_PAIRS(APPLY, N)                                 \
  VY_RING_MATCHED(APPLY, cryptolib::TIntMontRing, N)                     \
  VY_RING_PARALLEL_ON_SINGLE_REDUCER(APPLY, cryptolib::TIntMontRing, N)  \
  VY_RING_OTHER_MIXED(APPLY, cryptolib::TIntMontRing, N)
#define VY_MONT_RINGS_FEW_PAIRS(APPLY, N)             \
  VY_RING_MATCHED(APPLY, cryptolib::TIntMontRing, N) \
  VY_RING_PARALLEL_ON_SINGLE_REDUCER(APPLY, cryptolib::TIntMontRing, N)
#define VY_MONT_EXP(KW, ...) KW template struct cryptolib::TMontExp<__VA_ARGS__>;
#define VY_EXTERN_MONT_EXP(...) VY_MONT_EXP(extern, __VA_ARGS__)
#define VY_DEFINE_MONT_EXP(...) VY_MONT_EXP(, __VA_ARGS__)
#define VY_EXPS_ALL_PAIRS(KW, N) VY_MONT_RINGS_ALL_PAIRS(VY_##KW##_MONT_EXP, N)
#define VY_EXPS_FEW_PAIRS(KW, N) VY_MONT_RINGS_FEW_PAIRS(VY_##KW##_MONT_EXP, N)
#define VY_EXPS_PRE(KW, N) VY_RINGS_PRE(VY_##KW##_MONT_EXP, N)

#define VY_EXTERN_CLASS(...) extern template class __VA_ARGS__;
#define VY_EXTERN_ALL_PAIRS(N) VY_RINGS_ALL_PAIRS(VY_EXTERN_CLASS, N)
#define VY_EXTERN_FEW_PAIRS(N) VY_RINGS_FEW_PAIRS(VY_EXTERN_CLASS, N)
#define VY_EXTERN_PRE(N) VY_RINGS_PRE(VY_EXTERN_CLASS, N)
#define VY_EXTERN_FIELD(N) VY_FIELD_BARRETT(VY_EXTERN_CLASS, N)
#ifndef VY_RING_INSTANCE_UNIT  // the inst_*.cpp units use no class another one compiles
VY_RING_SIZES_ALL_PAIRS(VY_EXTERN_ALL_PAIRS)
VY_RING_SIZES_FEW_PAIRS(VY_EXTERN_FEW_PAIRS)
VY_RING_SIZES_PRE(VY_EXTERN_PRE)
#define VY_EXTERN_EXPS_ALL_PAIRS(N) VY_EXPS_ALL_PAIRS(EXTERN, N)
#define VY_EXTERN_EXPS_FEW_PAIRS(N) VY_EXPS_FEW_PAIRS(EXTERN, N)
#define VY_EXTERN_EXPS_PRE(N) VY_EXPS_PRE(EXTERN, N)
VY_RING_SIZES_ALL_PAIRS(VY_EXTERN_EXPS_ALL_PAIRS)
VY_RING_SIZES_FEW_PAIRS(VY_EXTERN_EXPS_FEW_PAIRS)
VY_RING_SIZES_PRE(VY_EXTERN_EXPS_PRE)
#undef VY_EXTERN_EXPS_ALL_PAIRS
#undef VY_EXTERN_EXPS_FEW_PAIRS
#undef VY_EXTERN_EXPS_PRE
VY_FIELD_SIZES_BARRETT(VY_EXTERN_FIELD)
VY_FIELDS_FOLD_REDUCED(VY_EXTERN_CLASS)
#define VY_EXTERN_FIELD_DSTU9041(N, C) VY_FIELD_DSTU9041(VY_EXTERN_CLASS, N, C)
VY_DSTU9041_PRIMES(VY_EXTERN_FIELD_DSTU9041)
#undef VY_EXTERN_FIELD_DSTU9041
#endif

#undef VY_EXTERN_ALL_PAIRS
#undef VY_EXTERN_FEW_PAIRS
#undef VY_EXTERN_PRE
#undef VY_EXTERN_FIELD
