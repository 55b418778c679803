// Explicit instances: the affine and projective points of ec_point.h.
#include "cryptolib/ec/ec_point.h"

namespace cryptolib {
#define VY_EC_POINTS_PRIME(N) VY_EC_POINTS_OF(, N, TBigNum)
#define VY_EC_POINTS_BINARY(N) VY_EC_POINTS_OF(, N, TBigPoly)
VY_EC_POINT_PRIME_SIZES(VY_EC_POINTS_PRIME)
VY_EC_POINT_BINARY_SIZES(VY_EC_POINTS_BINARY)
}  // namespace cryptolib
