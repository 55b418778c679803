// Five-word products of the 130-bit prime field of the MAC modes (Poly1305):
// the number kernels at the width no ring of the library uses.
#include "cryptolib/bignum/mul_kernels.h"

template struct cryptolib::TMulKernels<5>;
