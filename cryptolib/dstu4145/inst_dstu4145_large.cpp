// Explicit instances of the DSTU 4145 objects: the large sizes.
#include "cryptolib/dstu4145/dstu4145_instances.h"
#include "cryptolib/dstu4145/dstu4145_signer_impl.h"
#include "cryptolib/dstu4145/dstu4145_system_params_impl.h"
#include "cryptolib/dstu4145/dstu4145_verifier_impl.h"

#define VY_DSTU4145_DEFINE_CLASS(...) template class __VA_ARGS__;
#define VY_DSTU4145_DEFINE_SIZE(M) VY_DSTU4145_OBJECTS(VY_DSTU4145_DEFINE_CLASS, template, M)
VY_DSTU4145_SIZES_LARGE(VY_DSTU4145_DEFINE_SIZE)
