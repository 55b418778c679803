// Explicit instances of the prime-field curve classes: the small-a family, sizes 320 and 384.
#include "cryptolib/ec/fp/fp_curve_instances.h"

#define VY_FP_CURVE_DEFINE(...) template class __VA_ARGS__;
#define VY_FP_CURVE_DEFINE_SIZE(M) VY_FP_CURVE_CLASSES_W(VY_FP_CURVE_DEFINE, M)
VY_FP_CURVE_SIZES_W_320_384(VY_FP_CURVE_DEFINE_SIZE)
