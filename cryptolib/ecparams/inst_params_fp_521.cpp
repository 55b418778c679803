// Explicit instances of the curve parameter objects: P-521.
#include "cryptolib/ecparams/curve_params_impl.h"

#define VY_PARAMS_DEFINE(...) template __VA_ARGS__;
VY_PARAMS_FP_CLASS(VY_PARAMS_DEFINE, 521)
VY_PARAMS_FIPS_FP_FUNCTIONS(VY_PARAMS_DEFINE, 521)
