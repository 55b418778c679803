// Explicit instances of the curve parameter objects: FIPS 186-3 B-283.
#include "cryptolib/ecparams/curve_params_impl.h"

#define VY_PARAMS_DEFINE(...) template __VA_ARGS__;
VY_PARAMS_F2M(VY_PARAMS_DEFINE, 283)
