// The parts under the ring and prime-field classes, compiled once beside
// them in the inst_rings_*.cpp and inst_fields_barrett.cpp files: the
// Barrett reducers of every back-end, the inversion over the rings' word
// counts and the window exponentiation of the precomputing rings. (The
// fields' constant-time inversion and Lucas sequences are left where they
// are called: compiled for every field size in the instance unit, they cost
// the library more than they save the tests.)
//
// The library's own units leave these declarations out and compile the
// parts where they call them; a unit that builds many ring classes or calls
// these loops itself (the RSA instance units, the ring tests) includes this
// header and takes the library's copies instead of compiling its own.
#pragma once

#include "cryptolib/rings/ring_instances.h"

// A Barrett reducer derives from TBarrettReducer and TReducerBase over its
// back-end: those come with every back-end of a size.
#define VY_REDUCER_BASES(APPLY, N)                                        \
  APPLY(cryptolib::TReducerBase<N, cryptolib::TLargeNum<N>>)              \
  APPLY(cryptolib::TReducerBase<N, cryptolib::TLargeNum2x<N>>)            \
  APPLY(cryptolib::TReducerBase<N, cryptolib::TLargeNumMx<N>>)            \
  APPLY(cryptolib::TBarrettReducer<N, cryptolib::TLargeNum<N>>)           \
  APPLY(cryptolib::TBarrettReducer<N, cryptolib::TLargeNum2x<N>>)         \
  APPLY(cryptolib::TBarrettReducer<N, cryptolib::TLargeNumMx<N>>)
// The reducers of VY_RINGS_FEW_PAIRS and of VY_RINGS_ALL_PAIRS.
#define VY_REDUCERS_FEW_PAIRS(APPLY, N)                                   \
  VY_REDUCER_BASES(APPLY, N)                                              \
  APPLY(cryptolib::TBarrettReducer2x<N, cryptolib::TLargeNum2x<N>>)       \
  APPLY(cryptolib::TBarrettReducerMx<N, cryptolib::TLargeNumMx<N>>)
#define VY_REDUCERS_ALL_PAIRS(APPLY, N)                                   \
  VY_REDUCERS_FEW_PAIRS(APPLY, N)                                         \
  APPLY(cryptolib::TBarrettReducer2x<N, cryptolib::TLargeNum<N>>)         \
  APPLY(cryptolib::TBarrettReducer2x<N, cryptolib::TLargeNumMx<N>>)       \
  APPLY(cryptolib::TBarrettReducerMx<N, cryptolib::TLargeNum<N>>)         \
  APPLY(cryptolib::TBarrettReducerMx<N, cryptolib::TLargeNum2x<N>>)
// The reducer of a Barrett prime field.
#define VY_FIELD_REDUCERS(APPLY, N)                              \
  APPLY(cryptolib::TReducerBase<N, cryptolib::TBigNum<N>>)       \
  APPLY(cryptolib::TBarrettReducer<N, cryptolib::TBigNum<N>>)

#define VY_PART_CLASS(KW, ...) KW template class __VA_ARGS__;
#define VY_PART_STRUCT(KW, ...) KW template struct __VA_ARGS__;
#define VY_EXTERN_PART_CLASS(...) VY_PART_CLASS(extern, __VA_ARGS__)
#define VY_DEFINE_PART_CLASS(...) VY_PART_CLASS(, __VA_ARGS__)
#define VY_EXTERN_WINDOW_EXP(...) VY_PART_STRUCT(extern, cryptolib::TMontWindowExp<__VA_ARGS__>)
#define VY_DEFINE_WINDOW_EXP(...) VY_PART_STRUCT(, cryptolib::TMontWindowExp<__VA_ARGS__>)

// The parts of one ring size (KW: EXTERN or DEFINE); the inversion runs on
// the rings' N / 32 + 1 words.
#define VY_RING_PARTS_ALL_PAIRS(KW, N) \
  VY_REDUCERS_ALL_PAIRS(VY_##KW##_PART_CLASS, N) VY_PART_STRUCT(VY_PART_KW_##KW, cryptolib::TIntInverse<(N) / 32 + 1>)
#define VY_RING_PARTS_FEW_PAIRS(KW, N) \
  VY_REDUCERS_FEW_PAIRS(VY_##KW##_PART_CLASS, N) VY_PART_STRUCT(VY_PART_KW_##KW, cryptolib::TIntInverse<(N) / 32 + 1>)
#define VY_RING_PARTS_PRE(KW, N) VY_RINGS_PRE(VY_##KW##_WINDOW_EXP, N)
#define VY_FIELD_PARTS(KW, N) VY_FIELD_REDUCERS(VY_##KW##_PART_CLASS, N)
#define VY_PART_KW_EXTERN extern
#define VY_PART_KW_DEFINE

#ifndef VY_RING_INSTANCE_UNIT
#define VY_EXTERN_RING_PARTS_ALL_PAIRS(N) VY_RING_PARTS_ALL_PAIRS(EXTERN, N)
#define VY_EXTERN_RING_PARTS_FEW_PAIRS(N) VY_RING_PARTS_FEW_PAIRS(EXTERN, N)
#define VY_EXTERN_RING_PARTS_PRE(N) VY_RING_PARTS_PRE(EXTERN, N)
#define VY_EXTERN_FIELD_PARTS(N) VY_FIELD_PARTS(EXTERN, N)
VY_RING_SIZES_ALL_PAIRS(VY_EXTERN_RING_PARTS_ALL_PAIRS)
VY_RING_SIZES_FEW_PAIRS(VY_EXTERN_RING_PARTS_FEW_PAIRS)
VY_RING_SIZES_PRE(VY_EXTERN_RING_PARTS_PRE)
VY_FIELD_SIZES_BARRETT(VY_EXTERN_FIELD_PARTS)
#undef VY_EXTERN_RING_PARTS_ALL_PAIRS
#undef VY_EXTERN_RING_PARTS_FEW_PAIRS
#undef VY_EXTERN_RING_PARTS_PRE
#undef VY_EXTERN_FIELD_PARTS
#endif
