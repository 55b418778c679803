// Explicit instances of the prime-field curve classes: the element-a family, sizes 512.
#include "cryptolib/ec/fp/fp_curve_instances.h"

#define VY_FP_CURVE_DEFINE(...) template class __VA_ARGS__;
#define VY_FP_CURVE_DEFINE_SIZE(M) VY_FP_CURVE_CLASSES_BR(VY_FP_CURVE_DEFINE, M)
VY_FP_CURVE_SIZES_BR_512(VY_FP_CURVE_DEFINE_SIZE)
