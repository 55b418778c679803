// The curve parameter objects and their creation functions compiled once,
// in the inst_params_*.cpp file of their shape and sizes.
#pragma once

#include "cryptolib/ec/additive_group_pre.h"
#include "cryptolib/ec/group_instances.h"
#include "cryptolib/ecparams/curve_params.h"

// The FIPS 186-3 prime curves (the t1 class at the same sizes).
#define VY_PARAMS_FIPS_FP_SIZES(X) X(192) X(224) X(256) X(384) X(521)
// The t1 sizes no FIPS 186-3 curve has.
#define VY_PARAMS_T1_ONLY_SIZES(X) X(160) X(320) X(512)
// The list must stay equal to the t1-only sizes plus the FIPS sizes that t1 shares (192, 224, 256,
// 384). A size declared extern below with no matching definition in an instance file fails at link
// time.
#define VY_PARAMS_T1_SIZES(X) X(160) X(192) X(224) X(256) X(320) X(384) X(512)
// The small-a class over GF(p): every t1 size, and P-521.
#define VY_PARAMS_FP_CLASS_SIZES(X) VY_PARAMS_T1_SIZES(X) X(521)
#define VY_PARAMS_F2M_SIZES(X) X(163) X(233) X(283) X(409) X(571)
#define VY_PARAMS_R1_SIZES(X) X(160) X(192) X(224) X(256) X(320) X(384) X(512)
// The 224-bit curve is listed as 225 because its order has 225 bits. CheckPrimeDomain caps the
// order at the smaller of fieldBits + 1 and N, which is 225 here; a class of N = 224 would refuse
// the curve's own order.
#define VY_PARAMS_SEC2_SIZES(X) X(192) X(225) X(256)

// Each class with the one-thread comb group of its table records.
#define VY_PARAMS_FP_CLASS(APPLY, N)                                  \
  APPLY(class cryptolib::TECSystemParams<N, cryptolib::TBigNum<N>>) \
  APPLY(class cryptolib::TAdditiveGroupPre<VY_EC_PRIME_GROUP_ARGS(N), cryptolib::SECCommonSystemParams>)
// Functions only: the class they fill also serves the t1 curve of the same size, so it is
// instantiated apart, through VY_PARAMS_FP_CLASS. Naming it here and in the t1 list would define
// it twice at 192, 224, 256 and 384 bits.
#define VY_PARAMS_FIPS_FP_FUNCTIONS(APPLY, N)                                                                \
  APPLY(int32_t cryptolib::CreateFIPS1863FpParams<N>(uint32_t, uint8_t, int32_t, cryptolib::FpParams<N>&)) \
  APPLY(int32_t cryptolib::CreateFIPS1863FpParamsFromDomain<N>(                                            \
      const cryptolib::TCurveDomain<N, cryptolib::TBigNum<N>>&, bool, uint8_t, int32_t, cryptolib::FpParams<N>&))
#define VY_PARAMS_T1_FUNCTIONS(APPLY, N)                                                                    \
  APPLY(int32_t cryptolib::CreateRFC5639TParams<N>(uint32_t, uint8_t, int32_t, cryptolib::FpParams<N>&))   \
  APPLY(int32_t cryptolib::CreateRFC5639TParamsFromDomain<N>(                                              \
      const cryptolib::TCurveDomain<N, cryptolib::TBigNum<N>>&, uint8_t, int32_t, cryptolib::FpParams<N>&))
// No other family uses the binary classes, so class, comb group and functions go together and one
// expansion per degree defines them all.
#define VY_PARAMS_F2M(APPLY, M)                                                                                 \
  APPLY(class cryptolib::TECSystemParams<M, cryptolib::TBigPoly<M>>)                                            \
  APPLY(class cryptolib::TAdditiveGroupPre<VY_EC_BINARY_GROUP_ARGS(M), cryptolib::SECCommonSystemParams>)        \
  APPLY(int32_t cryptolib::CreateFIPS1863F2mParams<M>(uint32_t, uint8_t, int32_t, uint8_t, cryptolib::F2mParams<M>&)) \
  APPLY(int32_t cryptolib::CreateFIPS1863F2mParamsFromDomain<M>(                                               \
      const cryptolib::TCurveDomain<M, cryptolib::TBigPoly<M>>&, bool, uint8_t, int32_t, uint8_t,              \
      cryptolib::F2mParams<M>&))
// The comb group takes the same prime group arguments as the small-a class. The record type
// SECBrCommonSystemParams, where a is a byte string, makes it a separate instantiation, so both
// can exist at one size.
#define VY_PARAMS_R1(APPLY, N)                                                                              \
  APPLY(class cryptolib::TRFC5639FpRSystemParams<N>)                                                        \
  APPLY(class cryptolib::TAdditiveGroupPre<VY_EC_PRIME_GROUP_ARGS(N), cryptolib::SECBrCommonSystemParams>)    \
  APPLY(int32_t cryptolib::CreateRFC5639RParams<N>(uint32_t, uint8_t, int32_t, cryptolib::BrParams<N>&))   \
  APPLY(int32_t cryptolib::CreateRFC5639RParamsFromDomain<N>(                                              \
      const cryptolib::TCurveDomain<N, cryptolib::TBigNum<N>>&, uint8_t, int32_t, cryptolib::BrParams<N>&))
#define VY_PARAMS_SEC2(APPLY, N)                                                                            \
  APPLY(class cryptolib::TSEC2FpSystemParams<N>)                                                            \
  APPLY(class cryptolib::TAdditiveGroupPre<VY_EC_KOBLITZ_GROUP_ARGS(N), cryptolib::SKCCommonSystemParams>)    \
  APPLY(int32_t cryptolib::CreateSEC2Params<N>(uint32_t, uint8_t, int32_t, cryptolib::KCParams<N>&))       \
  APPLY(int32_t cryptolib::CreateSEC2ParamsFromDomain<N>(                                                  \
      const cryptolib::TCurveDomain<N, cryptolib::TBigNum<N>>&, uint8_t, int32_t, cryptolib::KCParams<N>&))

// Variadic because the template arguments hold commas: TECSystemParams<N, TBigNum<N>> would
// otherwise arrive as two macro arguments. The extern form stops including files from
// instantiating the template themselves, so they depend on the definition in the instance file.
#define VY_PARAMS_EXTERN(...) extern template __VA_ARGS__;
// The size lists call X with a size alone, so each of these wrappers fixes APPLY and leaves one
// parameter.
#define VY_PARAMS_EXTERN_FP(N) VY_PARAMS_FP_CLASS(VY_PARAMS_EXTERN, N)
#define VY_PARAMS_EXTERN_FIPS_FP(N) VY_PARAMS_FIPS_FP_FUNCTIONS(VY_PARAMS_EXTERN, N)
#define VY_PARAMS_EXTERN_T1(N) VY_PARAMS_T1_FUNCTIONS(VY_PARAMS_EXTERN, N)
#define VY_PARAMS_EXTERN_F2M(M) VY_PARAMS_F2M(VY_PARAMS_EXTERN, M)
#define VY_PARAMS_EXTERN_R1(N) VY_PARAMS_R1(VY_PARAMS_EXTERN, N)
#define VY_PARAMS_EXTERN_SEC2(N) VY_PARAMS_SEC2(VY_PARAMS_EXTERN, N)
// For X(160) this yields extern template class cryptolib::TECSystemParams<160,
// cryptolib::TBigNum<160>>; and the same for its comb group.
VY_PARAMS_FP_CLASS_SIZES(VY_PARAMS_EXTERN_FP)
VY_PARAMS_FIPS_FP_SIZES(VY_PARAMS_EXTERN_FIPS_FP)
VY_PARAMS_T1_SIZES(VY_PARAMS_EXTERN_T1)
VY_PARAMS_F2M_SIZES(VY_PARAMS_EXTERN_F2M)
VY_PARAMS_R1_SIZES(VY_PARAMS_EXTERN_R1)
VY_PARAMS_SEC2_SIZES(VY_PARAMS_EXTERN_SEC2)
#undef VY_PARAMS_EXTERN_SEC2
#undef VY_PARAMS_EXTERN_R1
#undef VY_PARAMS_EXTERN_F2M
#undef VY_PARAMS_EXTERN_T1
#undef VY_PARAMS_EXTERN_FIPS_FP
#undef VY_PARAMS_EXTERN_FP
#undef VY_PARAMS_EXTERN
