// The OpenSSL side of the key-agreement tests: EVP_PKEY_derive on the
// binary curve of an oracle (explicit parameters), cofactor mode on or off.
#include <openssl/ec.h>
#include <openssl/evp.h>

#include "tests/cryptolib/eckas/eckas_test_util.h"

namespace cryptolib::eckas::test {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};

// An EVP_PKEY on the oracle's group with public point q and, when given,
// private key d.
std::unique_ptr<EVP_PKEY, PkeyFree> Pkey(const BinaryCurveOracle& o, const BIGNUM* d, const CurvePoint& q) {
  EC_KEY* key = EC_KEY_new();
  EC_KEY_set_group(key, o.group.get());
  if (d != nullptr) EC_KEY_set_private_key(key, d);
  ec::test::OsslPoint point = o.OsslPointOf(q);
  EXPECT_TRUE(point && EC_KEY_set_public_key(key, point.get()) == 1);
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(EVP_PKEY_new());
  EVP_PKEY_assign_EC_KEY(pkey.get(), key);
  return pkey;
}

}  // namespace

Bytes OpensslDerive(const BinaryCurveOracle& o, const BIGNUM* d, const CurvePoint& q, bool cofactor) {
  auto own = Pkey(o, d, MulG(o, d));
  auto peer = Pkey(o, nullptr, q);
  return EvpDerive(own.get(), peer.get(), cofactor);
}

}  // namespace cryptolib::eckas::test
