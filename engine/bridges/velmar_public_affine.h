// The affine coordinates of a public prime-curve point that OpenSSL keeps
// in Jacobian form (a computed point, Z != 1), made by the library's fast
// path of the group's named curve with a variable-time inversion. OpenSSL's
// own conversion inverts Z in constant time (on P-256 a full field power),
// which an ECDH call with such a peer point pays on every call; the point
// is public, so the faster inversion is safe.
#pragma once

#include <openssl/bn.h>
#include <openssl/ec.h>

namespace velmar {

// x = X / Z^2, y = Y / Z^3 on the group's named curve (x and y may be X and
// Y). False, x and y untouched, when the library has no fast path for the
// group's curve name, for Z = 0 (the point at infinity) and for coordinates
// not below p: the caller then asks OpenSSL. The point is not checked to be
// on the curve: whoever takes it validates it.
bool velmar_public_affine(const EC_GROUP* group, const BIGNUM* X, const BIGNUM* Y, const BIGNUM* Z, BIGNUM* x,
                          BIGNUM* y);

}  // namespace velmar
