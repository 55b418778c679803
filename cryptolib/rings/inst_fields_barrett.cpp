// Explicit instances: prime fields over the Barrett reducer.
#define VY_RING_INSTANCE_UNIT
#include "cryptolib/rings/ring_instances.h"

#define VY_DEFINE_CLASS(...) template class __VA_ARGS__;
#define VY_DEFINE_FIELD(N) VY_FIELD_BARRETT(VY_DEFINE_CLASS, N)
VY_FIELD_SIZES_BARRETT(VY_DEFINE_FIELD)
