// The random unit behind RSA blinding. The engine's shared generator is slow
// per byte by design, and a unit takes k + 8 bytes (the 8 extra keep r mod n
// close to uniform): only a 32-byte seed comes from the generator for each
// draw, of one unit or several, and the library's SHA-512 in counter mode
// over that seed makes the bytes.
#pragma once

#include <openssl/bn.h>

#include "cryptolib/common/irng.h"

namespace velmar {

// Seed bytes taken from the generator for one draw of units.
inline constexpr int kRsaBlindingSeedBytes = 32;

// `count` random units r mod n (1 <= r < n, invertible) into r[i], with
// r^-1 mod n into rInverse[i]: one seed expanded to count pieces of k + 8
// bytes, piece i making r[i], and all inverted by one inversion of their
// product (the generator's bytes and the inversion cost most, so units
// drawn together cost about one). A product that is not a unit draws all
// values again from a new seed (at most 8 times). False, with an error on
// OpenSSL's queue, when the generator fails or gives no unit; seed and
// expanded bytes are wiped in every case. All r[i] and rInverse[i] are
// marked for constant-time use.
bool velmar_rsa_draw_units(cryptolib::IRNG* generator, const BIGNUM* n, BN_CTX* ctx, int count, BIGNUM* const* r,
                           BIGNUM* const* rInverse);

}  // namespace velmar
