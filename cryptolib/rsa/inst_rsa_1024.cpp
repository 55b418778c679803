// Explicit instances: RSA at 1024 bits.
#include "cryptolib/rsa/rsa_instances.h"

VY_RSA_DEFINE(1024)
