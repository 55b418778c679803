// Explicit instances: RSA at 2048 bits.
#define VY_RSA_INSTANCE_UNIT
#include "cryptolib/rsa/rsa_instances.h"

VY_RSA_DEFINE(2048)
