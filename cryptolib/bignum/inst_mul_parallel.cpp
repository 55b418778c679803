// Two-section and team products and squares of the ring sizes.
#include "cryptolib/bignum/big_num.h"

#define VY_INSTANTIATE_MUL_PARALLEL(n)           \
  template struct cryptolib::TMulKernels2x<n>; \
  template struct cryptolib::TMulKernelsMx<n>;
VY_BIGNUM_RING_VALUE_WORDS(VY_INSTANTIATE_MUL_PARALLEL)
