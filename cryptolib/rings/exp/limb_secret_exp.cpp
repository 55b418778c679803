// The secret-exponent powers of the ring limb counts, compiled once here for
// the rings and the RSA CRT halves; every other unit sees them extern.
// The Karatsuba halves of the products they call are the library's copies.
#include "cryptolib/bignum/big_num_instances.h"
#include "cryptolib/rings/exp/limb_secret_exp.h"

#define VY_DEFINE_LIMB_SECRET_EXP(L) template struct cryptolib::TLimbSecretExp<L>;
VY_LIMB_SECRET_EXP_LIMBS(VY_DEFINE_LIMB_SECRET_EXP)
