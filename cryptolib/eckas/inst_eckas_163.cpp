// Explicit instances of the key-agreement classes: the binary sizes 163 and 167.
#include "cryptolib/eckas/eckas_agreements_impl.h"
#include "cryptolib/eckas/eckas_instances.h"
#include "cryptolib/eckas/eckas_private_key_impl.h"
#include "cryptolib/eckas/eckas_public_key_impl.h"

#define VY_ECKAS_DEFINE(...) template class __VA_ARGS__;
#define VY_ECKAS_DEFINE_SIZE(N) VY_ECKAS_CLASSES(VY_ECKAS_DEFINE, N)
VY_ECKAS_BINARY_SIZES_163(VY_ECKAS_DEFINE_SIZE)
