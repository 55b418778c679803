// The token ENGINE: an RSA method whose private-key encryption signs on the
// token, and key methods for EC and DSTU 4145 keys that copy the usual ones
// with only the sign callback replaced. Keys bound to it hold no private
// value: the token named by the key's reference makes every signature.
#pragma once

#include <openssl/engine.h>
#include <openssl/rsa.h>

// Made on first use, kept for the life of the process; null when the crypto library refuses it.
ENGINE* p11TokenEngine();
// A public RSA key whose RSA object was made on the token ENGINE (its method
// must be set before the key is assigned). Takes n and e; null on failure.
EVP_PKEY* p11NewTokenRsaKey(BIGNUM* n, BIGNUM* e);
