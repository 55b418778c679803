// Explicit instances of the curve parameter objects: the 224-bit FIPS 186-3
// prime curve and RFC 5639 t1 curve.
#include "cryptolib/ecparams/curve_params_impl.h"

#define VY_PARAMS_DEFINE(...) template __VA_ARGS__;
VY_PARAMS_FP_CLASS(VY_PARAMS_DEFINE, 224)
VY_PARAMS_FIPS_FP_FUNCTIONS(VY_PARAMS_DEFINE, 224)
VY_PARAMS_T1_FUNCTIONS(VY_PARAMS_DEFINE, 224)
