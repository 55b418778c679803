// Single-thread products, squares and multiply-by-word.
#include "cryptolib/bignum/big_num.h"

#define VY_INSTANTIATE_MUL(n) template struct cryptolib::TMulKernels<n>;
VY_BIGNUM_RING_VALUE_WORDS(VY_INSTANTIATE_MUL)
VY_BIGNUM_FIELD_VALUE_WORDS(VY_INSTANTIATE_MUL)
