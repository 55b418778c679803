// Explicit instances: RSA at 7168 bits.
#define VY_RSA_INSTANCE_UNIT
#include "cryptolib/rsa/rsa_instances.h"

VY_RSA_DEFINE(7168)
