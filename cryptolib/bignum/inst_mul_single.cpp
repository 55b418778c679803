// Single-thread products, squares and multiply-by-word, and the Karatsuba
// limb products and their halves.
#include "cryptolib/bignum/big_num.h"

#define VY_INSTANTIATE_MUL(n) template struct cryptolib::TMulKernels<n>;
VY_BIGNUM_RING_VALUE_WORDS(VY_INSTANTIATE_MUL)
VY_BIGNUM_FIELD_VALUE_WORDS(VY_INSTANTIATE_MUL)
#define VY_INSTANTIATE_LIMB_PRODUCTS(L) VY_LIMB_PRODUCTS(, L)
VY_BIGNUM_KARATSUBA_HALF_LIMBS(VY_INSTANTIATE_LIMB_PRODUCTS)
VY_BIGNUM_KARATSUBA_LIMBS(VY_INSTANTIATE_LIMB_PRODUCTS)
