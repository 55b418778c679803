// Compiled once here: the prime fields whose products are reduced by folding
// (P-192 ... P-521, 2^255 - 19, 2^448 - 2^224 - 1); users see them extern.
#define VY_RING_INSTANCE_UNIT
#include "cryptolib/rings/ring_instances.h"

#define VY_DEFINE_CLASS(...) template class __VA_ARGS__;
VY_FIELDS_FOLD_REDUCED(VY_DEFINE_CLASS)
