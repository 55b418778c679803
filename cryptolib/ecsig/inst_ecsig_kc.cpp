// Explicit instances of the ECDSA and EC-GDSA key objects: the SEC 2 k-curves (ECDSA only).
#include "cryptolib/ecsig/ecsig_impl.h"

#define VY_ECSIG_DEFINE(...) template __VA_ARGS__;
VY_ECSIG_KC(VY_ECSIG_DEFINE, 192)
VY_ECSIG_KC(VY_ECSIG_DEFINE, 225)
VY_ECSIG_KC(VY_ECSIG_DEFINE, 256)
