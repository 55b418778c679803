// Explicit instances: RSA at 8192 bits.
#include "cryptolib/rsa/rsa_instances.h"

VY_RSA_DEFINE(8192)
