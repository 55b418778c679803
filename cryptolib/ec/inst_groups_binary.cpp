// Explicit instances of the group classes over the binary curves.
#include "cryptolib/ec/group_instances.h"

#define VY_EC_GROUP_DEFINE(...) template class __VA_ARGS__;
#define VY_EC_GROUP_DEFINE_SIZE(N) VY_EC_BINARY_GROUPS(VY_EC_GROUP_DEFINE, N)
VY_EC_BINARY_GROUP_SIZES(VY_EC_GROUP_DEFINE_SIZE)
#define VY_EC_COMB_STEPS_DEFINE(N) VY_EC_BINARY_COMB_STEPS(, N)
VY_EC_BINARY_GROUP_SIZES(VY_EC_COMB_STEPS_DEFINE)
