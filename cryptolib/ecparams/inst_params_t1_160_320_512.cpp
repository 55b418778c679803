// Explicit instances of the curve parameter objects: the RFC 5639
// t1 curves of the sizes no FIPS 186-3 curve has.
#include "cryptolib/ecparams/curve_params_impl.h"

#define VY_PARAMS_DEFINE(...) template __VA_ARGS__;
#define VY_PARAMS_DEFINE_T1(N) VY_PARAMS_FP_CLASS(VY_PARAMS_DEFINE, N) VY_PARAMS_T1_FUNCTIONS(VY_PARAMS_DEFINE, N)
VY_PARAMS_T1_ONLY_SIZES(VY_PARAMS_DEFINE_T1)
