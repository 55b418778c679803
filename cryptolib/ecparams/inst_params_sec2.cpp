// Explicit instances of the curve parameter objects: the SEC 2 k-curves.
#include "cryptolib/ecparams/curve_params_impl.h"

#define VY_PARAMS_DEFINE(...) template __VA_ARGS__;
#define VY_PARAMS_DEFINE_SEC2(N) VY_PARAMS_SEC2(VY_PARAMS_DEFINE, N)
VY_PARAMS_SEC2_SIZES(VY_PARAMS_DEFINE_SEC2)
