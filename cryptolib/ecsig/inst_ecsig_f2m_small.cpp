// Explicit instances of the ECDSA and EC-GDSA key objects: the FIPS 186-3 binary curves of 163 to 283 bits.
#include "cryptolib/ecsig/ecsig_impl.h"

#define VY_ECSIG_DEFINE(...) template __VA_ARGS__;
VY_ECSIG_F2M(VY_ECSIG_DEFINE, 163)
VY_ECSIG_F2M(VY_ECSIG_DEFINE, 233)
VY_ECSIG_F2M(VY_ECSIG_DEFINE, 283)
