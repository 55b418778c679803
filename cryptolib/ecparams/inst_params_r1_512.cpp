// Explicit instances of the curve parameter objects: RFC 5639 r1 at 512 bits.
#include "cryptolib/ecparams/curve_params_impl.h"

#define VY_PARAMS_DEFINE(...) template __VA_ARGS__;
VY_PARAMS_R1(VY_PARAMS_DEFINE, 512)
