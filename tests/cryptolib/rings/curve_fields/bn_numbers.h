// OpenSSL's BIGNUM as the oracle of the curve fields: conversions from and
// to GMP numbers, and owning handles.
#pragma once

#include <gmpxx.h>
#include <openssl/bn.h>

#include <memory>
#include <string>

namespace cryptolib::test {

struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
struct BnCtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using BnCtx = std::unique_ptr<BN_CTX, BnCtxFree>;

inline Bn ToBn(const mpz_class& z) {
  BIGNUM* b = nullptr;
  BN_hex2bn(&b, z.get_str(16).c_str());
  return Bn(b);
}

inline mpz_class FromBn(const BIGNUM* b) {
  char* hex = BN_bn2hex(b);
  mpz_class z(std::string(hex), 16);
  OPENSSL_free(hex);
  return z;
}

}  // namespace cryptolib::test
