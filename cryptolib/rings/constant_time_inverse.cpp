// The constant-time inversions of the word counts the library uses,
// compiled once here; every other unit sees them extern.
#include "cryptolib/rings/constant_time_inverse.h"

#define VY_DEFINE_CONSTANT_TIME_INVERSE(W) template struct cryptolib::TConstantTimeInverseWords<W>;
VY_CONSTANT_TIME_INVERSE_WORDS(VY_DEFINE_CONSTANT_TIME_INVERSE)
