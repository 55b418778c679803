// Explicit instances: RSA at 16384 bits.
#include "cryptolib/rsa/rsa_instances.h"

VY_RSA_DEFINE(16384)
