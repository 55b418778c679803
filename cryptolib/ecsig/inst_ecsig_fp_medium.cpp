// Explicit instances of the ECDSA and EC-GDSA key objects: the small-a prime curves of 256 to 384 bits.
#include "cryptolib/ecsig/ecsig_impl.h"

#define VY_ECSIG_DEFINE(...) template __VA_ARGS__;
VY_ECSIG_FP(VY_ECSIG_DEFINE, 256)
VY_ECSIG_FP(VY_ECSIG_DEFINE, 320)
VY_ECSIG_FP(VY_ECSIG_DEFINE, 384)
