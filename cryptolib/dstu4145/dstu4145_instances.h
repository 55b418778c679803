// The DSTU 4145 objects at the ten standard degrees, compiled once in the
// inst_dstu4145_*.cpp file of their size group. Include this header to use
// them.
#pragma once

#include "cryptolib/dstu4145/dstu4145_presignature.h"
#include "cryptolib/dstu4145/dstu4145_signer.h"
#include "cryptolib/dstu4145/dstu4145_system_params.h"
#include "cryptolib/dstu4145/dstu4145_verifier.h"

// Each list applies X to the degrees of one size group, so text written once is repeated for them:
// with the factory's VY_DEGREE_CASE as X, X(163) becomes case 163.
#define VY_DSTU4145_SIZES_SMALL(X) X(163) X(167) X(173) X(179) X(191)
#define VY_DSTU4145_SIZES_MEDIUM(X) X(233) X(257) X(307)
#define VY_DSTU4145_SIZES_LARGE(X) X(367) X(431)
// Joins the three groups for the extern declarations below and for the switch in the factory's
// ForDegree. The factory's StandardDegree keeps a list of its own, which has to name the same
// degrees.
#define VY_DSTU4145_SIZES(X) VY_DSTU4145_SIZES_SMALL(X) VY_DSTU4145_SIZES_MEDIUM(X) VY_DSTU4145_SIZES_LARGE(X)

// APPLY takes a class; FUNCTION a function template's declaration head.
#define VY_DSTU4145_OBJECTS(APPLY, FUNCTION, M)                                                                  \
  APPLY(cryptolib::TDSTU4145SystemParamsBase<M>)                                                               \
  APPLY(cryptolib::TDSTU4145SystemParams<M, 0>)                                                                \
  APPLY(cryptolib::TDSTU4145SystemParams<M, 255>)                                                              \
  APPLY(cryptolib::TDSTU4145PreSignature<M>)                                                                   \
  APPLY(cryptolib::TDSTU4145Verifier<M>)                                                                       \
  APPLY(cryptolib::TDSTU4145Signer<M>)                                                                         \
  FUNCTION int32_t cryptolib::CreateDstu4145Params<M>(const cryptolib::TDSTU4145Domain<M>&, bool, bool, uint8_t, \
                                                      int32_t,                                                  \
                                                      std::shared_ptr<cryptolib::TDSTU4145SystemParamsBase<M>>&); \
  FUNCTION int32_t cryptolib::CreateStandardDstu4145Params<M>(                                                 \
      uint8_t, int32_t, std::shared_ptr<cryptolib::TDSTU4145SystemParamsBase<M>>&);                            \
  FUNCTION int32_t cryptolib::CheckDstu4145Domain<M>(const cryptolib::TDSTU4145Domain<M>&);

// Variadic because TDSTU4145SystemParams<M, 0> holds a comma that the preprocessor takes for an
// argument separator; __VA_ARGS__ joins the two pieces again.
#define VY_DSTU4145_EXTERN_CLASS(...) extern template class __VA_ARGS__;
#define VY_DSTU4145_EXTERN_SIZE(M) VY_DSTU4145_OBJECTS(VY_DSTU4145_EXTERN_CLASS, extern template, M)
// The extern declarations stop a file that includes this header from instantiating the templates
// implicitly; it links to the explicit instantiations instead, so each degree listed needs one in
// an instance file.
VY_DSTU4145_SIZES(VY_DSTU4145_EXTERN_SIZE)
#undef VY_DSTU4145_EXTERN_SIZE
#undef VY_DSTU4145_EXTERN_CLASS
