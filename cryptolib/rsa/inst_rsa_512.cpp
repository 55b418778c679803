// Explicit instances: RSA at 512 bits.
#include "cryptolib/rsa/rsa_instances.h"

VY_RSA_DEFINE(512)
