// Explicit instances of the group classes over the SEC 2 k-curves, sizes 225 and 256.
#include "cryptolib/ec/group_instances.h"

#define VY_EC_GROUP_DEFINE(...) template class __VA_ARGS__;
#define VY_EC_GROUP_DEFINE_SIZE(N) VY_EC_KOBLITZ_GROUPS(VY_EC_GROUP_DEFINE, N)
VY_EC_KOBLITZ_GROUP_SIZES_225_256(VY_EC_GROUP_DEFINE_SIZE)
#define VY_EC_COMB_STEPS_DEFINE(N) VY_EC_KOBLITZ_COMB_STEPS(, N)
VY_EC_KOBLITZ_GROUP_SIZES_225_256(VY_EC_COMB_STEPS_DEFINE)
