// Explicit instances: RSA at 1024 bits.
#define VY_RSA_INSTANCE_UNIT
#include "cryptolib/rsa/rsa_instances.h"

VY_RSA_DEFINE(1024)
