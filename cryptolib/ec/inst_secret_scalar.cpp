// Explicit instances: the secret scalars' reduction at the curve sizes.
#include "cryptolib/ec/secret_scalar.h"

#define VY_DEFINE_SECRET_SCALAR_REDUCE(N) VY_SECRET_SCALAR_REDUCE(, N)
VY_SECRET_SCALAR_SIZES(VY_DEFINE_SECRET_SCALAR_REDUCE)
