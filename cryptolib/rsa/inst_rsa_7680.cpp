// Explicit instances: RSA at 7680 bits.
#include "cryptolib/rsa/rsa_instances.h"

VY_RSA_DEFINE(7680)
