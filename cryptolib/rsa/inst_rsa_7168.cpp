// Explicit instances: RSA at 7168 bits.
#include "cryptolib/rsa/rsa_instances.h"

VY_RSA_DEFINE(7168)
