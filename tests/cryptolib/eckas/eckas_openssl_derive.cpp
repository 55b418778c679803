// The OpenSSL side of the key-agreement tests: EVP_PKEY_derive on the
// binary curve of an oracle (explicit parameters), cofactor mode on or off.
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include "tests/cryptolib/eckas/eckas_test_util.h"

namespace cryptolib::eckas::test {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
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
  std::unique_ptr<EVP_PKEY_CTX, PkeyFree> ctx(EVP_PKEY_CTX_new(own.get(), nullptr));
  size_t length = 0;
  Bytes out;
  if (ctx && EVP_PKEY_derive_init(ctx.get()) == 1 &&
      EVP_PKEY_CTX_set_ecdh_cofactor_mode(ctx.get(), cofactor ? 1 : 0) == 1 &&
      EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) == 1 && EVP_PKEY_derive(ctx.get(), nullptr, &length) == 1) {
    out.resize(length);
    if (EVP_PKEY_derive(ctx.get(), out.data(), &length) != 1) out.clear();
    out.resize(length);
  }
  if (out.empty()) {
    ADD_FAILURE() << "OpenSSL refused the derivation: " << ERR_error_string(ERR_get_error(), nullptr);
  }
  return out;
}

}  // namespace cryptolib::eckas::test
