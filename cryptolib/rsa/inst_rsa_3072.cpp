// Explicit instances: RSA at 3072 bits.
#include "cryptolib/rsa/rsa_instances.h"

VY_RSA_DEFINE(3072)
