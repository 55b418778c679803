// Word kernels of the curve, field and hash sizes.
#include "cryptolib/bignum/big_num.h"

#define VY_INSTANTIATE_WORDS(W) template struct cryptolib::TWordKernels<W>;
VY_BIGNUM_SMALL_WORD_COUNTS(VY_INSTANTIATE_WORDS)
