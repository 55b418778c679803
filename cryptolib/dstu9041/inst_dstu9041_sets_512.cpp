// The parameter objects of the five 512-bit DSTU 9041 sets.
#include "cryptolib/dstu9041/dstu9041_instances.h"

#define VY_DSTU9041_DEFINE_SET(N, C) template class VY_DSTU9041_PARAMS_CLASS(N, C);
VY_DSTU9041_PRIMES_512(VY_DSTU9041_DEFINE_SET)
