// Explicit instances of the ECDSA and EC-GDSA key objects: the RFC 5639 r1 curves of 384 and 512 bits.
#include "cryptolib/ecsig/ecsig_impl.h"

#define VY_ECSIG_DEFINE(...) template __VA_ARGS__;
VY_ECSIG_BR(VY_ECSIG_DEFINE, 384)
VY_ECSIG_BR(VY_ECSIG_DEFINE, 512)
