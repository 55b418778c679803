// ECDSA against OpenSSL's EVP both ways on every curve (FIPS 186-3 P-, B-
// and K-curves, the SEC 2 k-curves, the RFC 5639 r1 and t1 curves), with
// hash values of the SHA-1 to SHA-512 lengths (shorter than, equal to and
// longer than the order): a key made by OpenSSL, our public key from its d
// equal to OpenSSL's, our signature accepted by OpenSSL, OpenSSL's by us;
// and signatures at the edges of the range of n, where we accept exactly
// those OpenSSL accepts.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include <iterator>
#include <memory>

#include "cryptolib/common/status.h"
#include "ecdsa_test_util.h"
#include "tests/support/oracle.h"
#include "tests/support/test_rng.h"
#include "tests/support/test_seed.h"

namespace cryptolib::test {
namespace {

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Bytes BnBe(const BIGNUM* bn, size_t length) {
  Bytes out(length);
  EXPECT_EQ(static_cast<int>(length), BN_bn2binpad(bn, out.data(), static_cast<int>(length)));
  return out;
}

// The key's d, little-endian in L bytes.
Bytes PrivateKeyLe(EVP_PKEY* key, size_t L) {
  BIGNUM* d = nullptr;
  EXPECT_EQ(1, EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &d));
  if (d == nullptr) return {};
  const Bytes dLe = Reversed(BnBe(d, L));
  BN_clear_free(d);
  return dLe;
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
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);  // the K-curves' explicit parameters
  const size_t digestLengths[] = {20, 28, 32, 48, 64};
  SeededRng rng;
  for (const EcdsaCurve& curve : EcdsaCurves()) {
    SCOPED_TRACE(curve.nist);
    const size_t L = ByteLength(curve.bits);
    PkeyPtr key(EVP_EC_gen(curve.openssl.c_str()), EVP_PKEY_free);
    ASSERT_NE(nullptr, key);
    const Bytes dLe = PrivateKeyLe(key.get(), L);
    Bytes pub(2 * L + 1);
    size_t pubLength = 0;
    ASSERT_EQ(1, EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY, pub.data(), pub.size(),
                                                 &pubLength));
    // 4 ‖ x ‖ y big-endian, each coordinate as long as the field (secp224k1:
    // one byte less than the order).
    const size_t coordinate = (pubLength - 1) / 2;
    ASSERT_EQ(4, pub[0]);
    Bytes expected = FitBe(Bytes(pub.begin() + 1, pub.begin() + 1 + coordinate), L);
    const Bytes y = FitBe(Bytes(pub.begin() + 1 + coordinate, pub.begin() + pubLength), L);
    expected.insert(expected.end(), y.begin(), y.end());

    EC_GROUP* group = EC_GROUP_new_by_curve_name(OBJ_sn2nid(curve.openssl.c_str()));
    ASSERT_NE(nullptr, group);
    const size_t orderBits = static_cast<size_t>(EC_GROUP_order_bits(group));
    EC_GROUP_free(group);
    IDSPrivateKey* signer = MakeSigner(curve, &rng);
    ASSERT_NE(nullptr, signer);
    ASSERT_EQ(kOk, signer->SetPrivateKey(dLe.data(), static_cast<uint32_t>(dLe.size()), 1, 0));
    IDSPublicKey* ours = PublicOf(*signer);
    ASSERT_NE(nullptr, ours);
    EXPECT_EQ(expected, PublicXyBe(*ours, L));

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
      EXPECT_EQ(8 * hashLength > orderBits ? kOk : kCheckFailed, VerifyBe(*ours, low, r, s));
      EXPECT_EQ(kCheckFailed, VerifyBe(*ours, high, r, s));
    }
    ours->Release();
    signer->Release();
  }
}

// n - v, v + 1 and the like, big-endian in L bytes (negative values and
// values of more than L bytes do not occur below).
Bytes BnPlus(const BIGNUM* a, const BIGNUM* b, bool subtract, size_t L) {
  BIGNUM* t = BN_new();
  if (subtract)
    BN_sub(t, a, b);
  else
    BN_add(t, a, b);
  Bytes out = BnBe(t, L);
  BN_free(t);
  return out;
}

// For hash values at the edges (as long as n and longer, all ones, n
// itself and zero, so that e = 0) and signatures made from OpenSSL's by
// moving r or s to 0, 1, n - 1, n, n - s or s + 1: our check accepts
// exactly the signatures OpenSSL's accepts.
TEST(EcdsaOpenssl, VerifyAgreesOnEdgeSignatures) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);  // the K-curves' explicit parameters
  SeededRng rng;
  for (const EcdsaCurve& curve : EcdsaCurves()) {
    SCOPED_TRACE(curve.nist);
    const size_t L = ByteLength(curve.bits);
    PkeyPtr key(EVP_EC_gen(curve.openssl.c_str()), EVP_PKEY_free);
    ASSERT_NE(nullptr, key);
    const Bytes dLe = PrivateKeyLe(key.get(), L);
    EC_GROUP* group = EC_GROUP_new_by_curve_name(OBJ_sn2nid(curve.openssl.c_str()));
    ASSERT_NE(nullptr, group);
    BIGNUM* n = BN_dup(EC_GROUP_get0_order(group));
    EC_GROUP_free(group);
    const Bytes nBe = BnBe(n, L);
    const Bytes nMinus1 = BnPlus(n, BN_value_one(), true, L);
    IDSPrivateKey* signer = MakeSigner(curve, &rng);
    ASSERT_NE(nullptr, signer);
    ASSERT_EQ(kOk, signer->SetPrivateKey(dLe.data(), static_cast<uint32_t>(dLe.size()), 1, 0));
    IDSPublicKey* ours = PublicOf(*signer);
    ASSERT_NE(nullptr, ours);

    const Bytes hashes[] = {RandomBytes(L), RandomBytes(L + 8), Bytes(L, 0xff), Bytes(L + 8, 0xff), nBe,
                            Bytes(L, 0)};
    int accepted = 0;
    for (const Bytes& hash : hashes) {
      SCOPED_TRACE(HexOf(hash));
      Bytes r, s;
      OpensslSign(key.get(), hash, L, r, s);
      BIGNUM* sBn = BN_bin2bn(s.data(), static_cast<int>(s.size()), nullptr);
      const Bytes zero(L, 0), one = FitBe({1}, L);
      const struct {
        const char* name;
        Bytes r, s;
      } cases[] = {
          {"as signed", r, s},
          {"s = n - s", r, BnPlus(n, sBn, true, L)},
          {"s + 1", r, BnPlus(sBn, BN_value_one(), false, L)},
          {"r = 0", zero, s},
          {"s = 0", r, zero},
          {"r = n", nBe, s},
          {"s = n", r, nBe},
          {"r = n - 1", nMinus1, s},
          {"s = n - 1", r, nMinus1},
          {"r = s = 1", one, one},
          {"r = s = n - 1", nMinus1, nMinus1},
      };
      BN_free(sBn);
      for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool theirs = OpensslVerify(key.get(), hash, c.r, c.s);
        EXPECT_EQ(theirs, VerifyBe(*ours, hash, c.r, c.s) == kOk);
        accepted += theirs ? 1 : 0;
      }
    }
    // Each hash's signature as made and with s = n - s.
    EXPECT_EQ(2 * static_cast<int>(std::size(hashes)), accepted);
    BN_free(n);
    ours->Release();
    signer->Release();
  }
}

}  // namespace
}  // namespace cryptolib::test
