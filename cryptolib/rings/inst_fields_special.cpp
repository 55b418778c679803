// Explicit instances: prime fields over the Mersenne and generalised-Mersenne
// reducers of the curve primes.
#include "cryptolib/rings/ring_instances.h"

#define VY_DEFINE_CLASS(...) template class __VA_ARGS__;
VY_FIELDS_SPECIAL(VY_DEFINE_CLASS)
