// Explicit instances: RSA at 2048 bits.
#include "cryptolib/rsa/rsa_instances.h"

VY_RSA_DEFINE(2048)
