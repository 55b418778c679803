// The secret-exponent powers of the ring limb counts, compiled once here for
// the rings and the RSA CRT halves; every other unit sees them extern.
#include "cryptolib/rings/exp/limb_secret_exp.h"

#define VY_DEFINE_LIMB_SECRET_EXP(L) template struct cryptolib::TLimbSecretExp<L>;
VY_LIMB_SECRET_EXP_LIMBS(VY_DEFINE_LIMB_SECRET_EXP)
