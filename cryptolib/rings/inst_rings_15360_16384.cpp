// Explicit instances: rings of 15360 and 16384 bits.
#define VY_RING_INSTANCE_UNIT
#include "cryptolib/rings/ring_instances.h"

// Variadic, because the commas in a template argument list split macro arguments.
#define VY_DEFINE_CLASS(...) template class __VA_ARGS__;
// Gives eight classes per size: three of TIntRing, five of TIntMontRing.
VY_RINGS_FEW_PAIRS(VY_DEFINE_CLASS, 15360)
VY_RINGS_FEW_PAIRS(VY_DEFINE_CLASS, 16384)
VY_RINGS_PRE(VY_DEFINE_CLASS, 15360)
VY_RINGS_PRE(VY_DEFINE_CLASS, 16384)
