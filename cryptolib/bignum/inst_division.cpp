// Double-length division of the ring sizes.
#include "cryptolib/bignum/big_num.h"

#define VY_INSTANTIATE_DIVISION(W) template struct cryptolib::TDivisionKernels<W>;
VY_BIGNUM_RING_WORD_COUNTS(VY_INSTANTIATE_DIVISION)
