// Word kernels of the ring sizes and their double-length values.
#include "cryptolib/bignum/big_num.h"

#define VY_INSTANTIATE_WORDS(W) template struct cryptolib::TWordKernels<W>;
VY_BIGNUM_LARGE_WORD_COUNTS(VY_INSTANTIATE_WORDS)
