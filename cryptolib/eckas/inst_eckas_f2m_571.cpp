// Explicit instances of the key-agreement classes: the binary curve of 571 bits.
#include "cryptolib/eckas/eckas_agreements_impl.h"
#include "cryptolib/eckas/eckas_curve_instances.h"
#include "cryptolib/eckas/eckas_private_key_impl.h"
#include "cryptolib/eckas/eckas_public_key_impl.h"

#define VY_ECKAS_DEFINE(...) template class __VA_ARGS__;
#define VY_ECKAS_DEFINE_SIZE(N) VY_ECKAS_F2M_CLASSES(VY_ECKAS_DEFINE, N)
VY_ECKAS_F2M_SIZES_571(VY_ECKAS_DEFINE_SIZE)
