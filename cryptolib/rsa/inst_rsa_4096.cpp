// Explicit instances: RSA at 4096 bits.
#include "cryptolib/rsa/rsa_instances.h"

VY_RSA_DEFINE(4096)
