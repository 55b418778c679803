// Explicit instances of the binary curve classes: the small sizes.
#include "cryptolib/ec/f2m/f2m_curve_instances.h"

#define VY_F2M_CURVE_DEFINE(...) template class __VA_ARGS__;
#define VY_F2M_CURVE_DEFINE_SIZE(M, DSTU) VY_F2M_CURVE_CLASSES(VY_F2M_CURVE_DEFINE, M, DSTU)
VY_F2M_CURVE_SIZES_SMALL(VY_F2M_CURVE_DEFINE_SIZE)
