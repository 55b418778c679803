// Explicit instances of the ECDSA and EC-GDSA key objects: the small-a prime curves of 160 to 224 bits.
#include "cryptolib/ecsig/ecsig_impl.h"

#define VY_ECSIG_DEFINE(...) template __VA_ARGS__;
VY_ECSIG_FP(VY_ECSIG_DEFINE, 160)
VY_ECSIG_FP(VY_ECSIG_DEFINE, 192)
VY_ECSIG_FP(VY_ECSIG_DEFINE, 224)
