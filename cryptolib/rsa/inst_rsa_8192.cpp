// Explicit instances: RSA at 8192 bits.
#define VY_RSA_INSTANCE_UNIT
#include "cryptolib/rsa/rsa_instances.h"

VY_RSA_DEFINE(8192)
