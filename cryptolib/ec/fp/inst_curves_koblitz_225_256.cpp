// Explicit instances of the prime-field curve classes: the a = 0 family, sizes 225 and 256.
#include "cryptolib/ec/fp/fp_curve_instances.h"

#define VY_FP_CURVE_DEFINE(...) template class __VA_ARGS__;
#define VY_FP_CURVE_DEFINE_SIZE(M) VY_FP_CURVE_CLASSES_KOBLITZ(VY_FP_CURVE_DEFINE, M)
VY_FP_CURVE_SIZES_KOBLITZ_225_256(VY_FP_CURVE_DEFINE_SIZE)
