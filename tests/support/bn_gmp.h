// OpenSSL numbers as GMP numbers and back, through their hex text, for the
// tests that take GMP as the oracle of big-number arithmetic.
#pragma once

#include <gmpxx.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <string>

namespace vytest {

inline mpz_class MpzOfBn(const BIGNUM* bn) {
  char* hex = BN_bn2hex(bn);
  mpz_class z(std::string(hex != nullptr ? hex : "0"), 16);
  OPENSSL_free(hex);
  return z;
}

// A new BIGNUM (the caller frees it); null when OpenSSL has no memory.
inline BIGNUM* NewBnOfMpz(const mpz_class& z) {
  BIGNUM* bn = nullptr;
  BN_hex2bn(&bn, z.get_str(16).c_str());
  return bn;
}

}  // namespace vytest
