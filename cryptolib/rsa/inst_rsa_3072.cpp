// Explicit instances: RSA at 3072 bits.
#define VY_RSA_INSTANCE_UNIT
#include "cryptolib/rsa/rsa_instances.h"

VY_RSA_DEFINE(3072)
