// Explicit instances of the key-agreement classes: the RFC 5639 r1 curves of 160 and 192 bits.
#include "cryptolib/eckas/eckas_agreements_impl.h"
#include "cryptolib/eckas/eckas_curve_instances.h"
#include "cryptolib/eckas/eckas_private_key_impl.h"
#include "cryptolib/eckas/eckas_public_key_impl.h"

#define VY_ECKAS_DEFINE(...) template class __VA_ARGS__;
#define VY_ECKAS_DEFINE_SIZE(N) VY_ECKAS_BR_CLASSES(VY_ECKAS_DEFINE, N)
VY_ECKAS_BR_SIZES_160(VY_ECKAS_DEFINE_SIZE)
