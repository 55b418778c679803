// The DSTU 9041 encryptor and decryptor of the 512-bit sets, and their creation.
#include "cryptolib/dstu9041/dstu9041_factory.h"
#include "cryptolib/dstu9041/dstu9041_instances.h"

#define VY_DSTU9041_DEFINE(...) template class __VA_ARGS__;
VY_DSTU9041_CRYPT_CLASSES(VY_DSTU9041_DEFINE, 512)
VY_DSTU9041_DECRYPTOR_MAKER(512)
