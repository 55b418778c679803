// Explicit instances of the elliptic-curve signature value.
#include "cryptolib/ec/ec_signature.h"

#define VY_EC_SIGNATURE_DEFINE(N) template class cryptolib::TECSignature<N>;
VY_EC_SIGNATURE_SIZES(VY_EC_SIGNATURE_DEFINE)
