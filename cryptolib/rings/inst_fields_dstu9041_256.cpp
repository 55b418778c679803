// Compiled once here: the prime fields of the 256-bit DSTU 9041 primes 2^256 - c.
#define VY_RING_INSTANCE_UNIT
#include "cryptolib/rings/ring_instances.h"

#define VY_DEFINE_CLASS(...) template class __VA_ARGS__;
#define VY_DEFINE_FIELD_DSTU9041(N, C) VY_FIELD_DSTU9041(VY_DEFINE_CLASS, N, C)
VY_DSTU9041_PRIMES_256(VY_DEFINE_FIELD_DSTU9041)
