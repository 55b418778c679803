// Explicit instances of the ECDSA and EC-GDSA key objects: the RFC 5639 r1 curves of 256 and 320 bits.
#include "cryptolib/ecsig/ecsig_impl.h"

#define VY_ECSIG_DEFINE(...) template __VA_ARGS__;
VY_ECSIG_BR(VY_ECSIG_DEFINE, 256)
VY_ECSIG_BR(VY_ECSIG_DEFINE, 320)
