// The DSTU 9041 curve equation and groups of the 512-bit sets.
#include "cryptolib/dstu9041/dstu9041_instances.h"

#define VY_DSTU9041_DEFINE(...) template class __VA_ARGS__;
VY_DSTU9041_SIZE_CLASSES(VY_DSTU9041_DEFINE, 512)
