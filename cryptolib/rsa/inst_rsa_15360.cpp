// Explicit instances: RSA at 15360 bits.
#include "cryptolib/rsa/rsa_instances.h"

VY_RSA_DEFINE(15360)
