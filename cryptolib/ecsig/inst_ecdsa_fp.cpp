// Explicit instances of the ECDSA objects: the prime curves with a small a.
#include "cryptolib/ecsig/ecdsa_impl.h"
#include "cryptolib/ecsig/ecdsa_instances.h"

#define VY_ECDSA_DEFINE_CLASS(...) template class __VA_ARGS__;
#define VY_ECDSA_DEFINE_FP(N) VY_ECDSA_FP(VY_ECDSA_DEFINE_CLASS, template, N)
VY_ECDSA_FP_SIZES(VY_ECDSA_DEFINE_FP)
