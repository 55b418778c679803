// OpenSSL's BIGNUM as the oracle of the curve fields: conversions from and
// to GMP numbers, and owning handles.
#pragma once

#include <gmpxx.h>
#include <openssl/bn.h>

#include <memory>
#include <string>

#include "tests/support/bn_gmp.h"

namespace cryptolib::test {

struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
struct BnCtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using BnCtx = std::unique_ptr<BN_CTX, BnCtxFree>;

inline Bn ToBn(const mpz_class& z) { return Bn(vytest::NewBnOfMpz(z)); }
inline mpz_class FromBn(const BIGNUM* b) { return vytest::MpzOfBn(b); }

}  // namespace cryptolib::test
