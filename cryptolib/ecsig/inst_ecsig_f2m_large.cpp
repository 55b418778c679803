// Explicit instances of the ECDSA and EC-GDSA key objects: the FIPS 186-3 binary curves of 409 and 571 bits.
#include "cryptolib/ecsig/ecsig_impl.h"

#define VY_ECSIG_DEFINE(...) template __VA_ARGS__;
VY_ECSIG_F2M(VY_ECSIG_DEFINE, 409)
VY_ECSIG_F2M(VY_ECSIG_DEFINE, 571)
