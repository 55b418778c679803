// ECDSA against OpenSSL's EVP both ways on every named prime curve, with
// hash values of the SHA-1 to SHA-512 lengths (shorter than, equal to and
// longer than the order): a key made by OpenSSL, our public key from its d
// equal to OpenSSL's, our signature accepted by OpenSSL, OpenSSL's by us.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <memory>

#include "cryptolib/common/status.h"
#include "ecdsa_test_util.h"
#include "tests/support/test_rng.h"
#include "tests/support/test_seed.h"

namespace cryptolib::test {
namespace {

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Bytes RandomBytes(size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(vytest::NextRandom());
  return b;
}

Bytes BnBe(const BIGNUM* bn, size_t length) {
  Bytes out(length);
  EXPECT_EQ(static_cast<int>(length), BN_bn2binpad(bn, out.data(), static_cast<int>(length)));
  return out;
}

bool OpensslVerify(EVP_PKEY* key, const Bytes& hash, const Bytes& r, const Bytes& s) {
  ECDSA_SIG* sig = ECDSA_SIG_new();
  ECDSA_SIG_set0(sig, BN_bin2bn(r.data(), static_cast<int>(r.size()), nullptr),
                 BN_bin2bn(s.data(), static_cast<int>(s.size()), nullptr));
  unsigned char* der = nullptr;
  const int derLength = i2d_ECDSA_SIG(sig, &der);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  const bool ok = EVP_PKEY_verify_init(ctx) == 1 &&
                  EVP_PKEY_verify(ctx, der, static_cast<size_t>(derLength), hash.data(), hash.size()) == 1;
  EVP_PKEY_CTX_free(ctx);
  OPENSSL_free(der);
  ECDSA_SIG_free(sig);
  return ok;
}

void OpensslSign(EVP_PKEY* key, const Bytes& hash, size_t L, Bytes& r, Bytes& s) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  ASSERT_EQ(1, EVP_PKEY_sign_init(ctx));
  size_t length = 0;
  ASSERT_EQ(1, EVP_PKEY_sign(ctx, nullptr, &length, hash.data(), hash.size()));
  Bytes der(length);
  ASSERT_EQ(1, EVP_PKEY_sign(ctx, der.data(), &length, hash.data(), hash.size()));
  EVP_PKEY_CTX_free(ctx);
  const unsigned char* p = der.data();
  ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(length));
  ASSERT_NE(nullptr, sig);
  r = BnBe(ECDSA_SIG_get0_r(sig), L);
  s = BnBe(ECDSA_SIG_get0_s(sig), L);
  ECDSA_SIG_free(sig);
}

TEST(EcdsaOpenssl, BothWaysOnEveryCurveAndDigestLength) {
  const size_t digestLengths[] = {20, 28, 32, 48, 64};
  SeededRng rng;
  for (const EcdsaCurve& curve : EcdsaCurves()) {
    SCOPED_TRACE(curve.nist);
    const size_t L = ByteLength(curve.bits);
    PkeyPtr key(EVP_EC_gen(curve.openssl.c_str()), EVP_PKEY_free);
    ASSERT_NE(nullptr, key);
    BIGNUM* d = nullptr;
    ASSERT_EQ(1, EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &d));
    const Bytes dLe = Reversed(BnBe(d, L));
    BN_clear_free(d);
    Bytes pub(2 * L + 1);
    size_t pubLength = 0;
    ASSERT_EQ(1, EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY, pub.data(), pub.size(),
                                                 &pubLength));
    ASSERT_EQ(2 * L + 1, pubLength);

    IDSPrivateKey* signer = curve.makeSigner(&rng);
    ASSERT_NE(nullptr, signer);
    ASSERT_EQ(kOk, signer->SetPrivateKey(dLe.data(), static_cast<uint32_t>(dLe.size()), 1, 0));
    IDSPublicKey* ours = PublicOf(*signer);
    ASSERT_NE(nullptr, ours);
    Bytes tagged(2 * L + 1);
    uint32_t length = static_cast<uint32_t>(tagged.size());
    ASSERT_EQ(kOk, ours->GetPublicKey(tagged.data(), &length, 1));
    // Ours is 4 ‖ x ‖ y little-endian, OpenSSL's 4 ‖ x ‖ y big-endian.
    EXPECT_EQ(Reversed(Bytes(pub.begin() + 1, pub.begin() + 1 + L)), Bytes(tagged.begin() + 1, tagged.begin() + 1 + L));
    EXPECT_EQ(Reversed(Bytes(pub.begin() + 1 + L, pub.end())), Bytes(tagged.begin() + 1 + L, tagged.end()));

    for (size_t hashLength : digestLengths) {
      SCOPED_TRACE(hashLength);
      const Bytes hash = RandomBytes(hashLength);
      Bytes r, s;
      ASSERT_EQ(kOk, SignBe(*signer, hash, r, s));
      EXPECT_TRUE(OpensslVerify(key.get(), hash, r, s));
      OpensslSign(key.get(), hash, L, r, s);
      EXPECT_EQ(kOk, VerifyBe(*ours, hash, r, s));
      // A change confined to bits the order cuts away still verifies; one
      // in the bits kept does not.
      Bytes low = hash, high = hash;
      low.back() ^= 1;
      high.front() ^= 0x80;
      EXPECT_EQ(8 * hashLength > curve.bits ? kOk : kCheckFailed, VerifyBe(*ours, low, r, s));
      EXPECT_EQ(kCheckFailed, VerifyBe(*ours, high, r, s));
    }
    ours->Release();
    signer->Release();
  }
}

}  // namespace
}  // namespace cryptolib::test
