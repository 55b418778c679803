// The engine's EC key method inside this process, checked against OpenSSL's
// own method (EC_KEY_OpenSSL) on copies of the same keys: digests shorter
// and longer than the order, the DER forms a verification accepts, and the
// counts that show which implementation served keys that came from
// EVP_EC_gen, PEM files, PKCS#12 files and certificates.
#include <openssl/ecdsa.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include "tests/engine/ec/ec_engine_fixture.h"

namespace enginetest {
namespace {

using EcKey = std::unique_ptr<EC_KEY, decltype(&EC_KEY_free)>;
using Sig = std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)>;

class EcEngineMethod : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(EcEngineProcess::Loaded(), nullptr); }

  // A key made by the engine's method (the default), and a copy of it on
  // OpenSSL's own method.
  static EcKey EngineKey(int nid) {
    EcKey key(EC_KEY_new_by_curve_name(nid), &EC_KEY_free);
    if (key && EC_KEY_generate_key(key.get()) != 1) key.reset();
    return key;
  }
  static EcKey OwnCopy(const EC_KEY* key) {
    EcKey copy(EC_KEY_dup(key), &EC_KEY_free);
    if (copy && EC_KEY_set_method(copy.get(), EC_KEY_OpenSSL()) != 1) copy.reset();
    return copy;
  }

  static Bytes Der(const ECDSA_SIG* sig) {
    unsigned char* der = nullptr;
    const int length = i2d_ECDSA_SIG(sig, &der);
    Bytes out(der, der + (length > 0 ? length : 0));
    OPENSSL_free(der);
    return out;
  }
  static int VerifyDer(EC_KEY* key, const Bytes& digest, const Bytes& der) {
    return ECDSA_verify(0, digest.data(), static_cast<int>(digest.size()), der.data(), static_cast<int>(der.size()),
                        key);
  }
};

// The ECDSA rule for the hash: shorter digests taken whole, longer ones cut
// to the order's bit length (sect163r2 and sect233r1 orders are no multiple
// of 8 bits), both through ECDSA_do_sign and ECDSA_do_verify.
TEST_F(EcEngineMethod, DigestsOfEveryLengthAgreeWithOpensslsOwnMethod) {
  const int curves[] = {NID_X9_62_prime256v1, NID_secp521r1, NID_sect163r2, NID_sect233r1, NID_brainpoolP320t1};
  const size_t lengths[] = {1, 20, 21, 28, 32, 48, 64, 66, 100};
  for (int nid : curves) {
    EcKey key = EngineKey(nid);
    ASSERT_NE(key, nullptr) << OBJ_nid2sn(nid);
    EcKey own = OwnCopy(key.get());
    ASSERT_NE(own, nullptr);
    for (size_t length : lengths) {
      SCOPED_TRACE(testing::Message() << OBJ_nid2sn(nid) << ", digest of " << length << " bytes");
      const Bytes digest = RandomBytes(length);
      const int n = static_cast<int>(length);
      EcCountsDelta counting;
      Sig ours(ECDSA_do_sign(digest.data(), n, key.get()), &ECDSA_SIG_free);
      ASSERT_NE(ours, nullptr);
      EXPECT_EQ(ECDSA_do_verify(digest.data(), n, ours.get(), own.get()), 1);
      Sig theirs(ECDSA_do_sign(digest.data(), n, own.get()), &ECDSA_SIG_free);
      ASSERT_NE(theirs, nullptr);
      EXPECT_EQ(ECDSA_do_verify(digest.data(), n, theirs.get(), key.get()), 1);
      Bytes other = digest;
      other[0] ^= 1;  // inside the bits every curve keeps
      EXPECT_EQ(ECDSA_do_verify(other.data(), n, theirs.get(), key.get()), 0);
      const velmar::VelmarEcCounts d = counting.Delta();
      EXPECT_EQ(d.sign, 1u);
      EXPECT_EQ(d.verify, 2u);
      EXPECT_EQ(d.ownSign + d.ownVerify, 0u);
    }
  }
}

// A verification accepts a signature only in its one DER form, with halves
// no longer than the order's bytes; OpenSSL's own method answers the same.
TEST_F(EcEngineMethod, OnlyTheExactDerFormVerifies) {
  for (int nid : {NID_X9_62_prime256v1, NID_sect233r1}) {
    EcKey key = EngineKey(nid);
    ASSERT_NE(key, nullptr);
    EcKey own = OwnCopy(key.get());
    const Bytes digest = RandomBytes(32);
    Sig sig(ECDSA_do_sign(digest.data(), 32, key.get()), &ECDSA_SIG_free);
    ASSERT_NE(sig, nullptr);
    const BIGNUM *r = nullptr, *s = nullptr;
    ECDSA_SIG_get0(sig.get(), &r, &s);
    const int orderBytes = (EC_GROUP_order_bits(EC_KEY_get0_group(key.get())) + 7) / 8;
    const Bytes der = Der(sig.get());
    // A pair (r', s') in DER.
    auto pairDer = [](const BIGNUM* r1, const BIGNUM* s1) {
      Sig made(ECDSA_SIG_new(), &ECDSA_SIG_free);
      ECDSA_SIG_set0(made.get(), BN_dup(r1), BN_dup(s1));
      return Der(made.get());
    };
    BIGNUM* longR = BN_dup(r);  // r + 2^(8 L): congruent bytes, one more of them
    BN_set_bit(longR, 8 * orderBytes);
    BIGNUM* negativeS = BN_dup(s);
    BN_set_negative(negativeS, 1);
    BIGNUM* zero = BN_new();
    Bytes longForm = der;  // the length byte in long form (0x81 n)
    longForm.insert(longForm.begin() + 1, 0x81);
    Bytes paddedR = der;  // r's INTEGER with a superfluous leading zero
    paddedR[1] += 1;
    paddedR[3] += 1;
    paddedR.insert(paddedR.begin() + 4, 0x00);
    Bytes trailing = der;
    trailing.push_back(0x00);
    Bytes truncated(der.begin(), der.end() - 1);
    const struct {
      const char* what;
      Bytes encoding;
      int expected;
    } cases[] = {
        {"the signature", der, 1},
        {"length in long form", longForm, 0},
        {"r with a leading zero byte", paddedR, 0},
        {"a trailing byte", trailing, 0},
        {"one byte missing", truncated, 0},
        {"r longer than the order's bytes", pairDer(longR, s), 0},
        {"a negative s", pairDer(r, negativeS), 0},
        {"r = 0", pairDer(zero, s), 0},
        {"r and s swapped", pairDer(s, r), 0},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << OBJ_nid2sn(nid) << ": " << c.what);
      EXPECT_EQ(VerifyDer(key.get(), digest, c.encoding), c.expected);
      EXPECT_EQ(VerifyDer(own.get(), digest, c.encoding) == 1 ? 1 : 0, c.expected) << "OpenSSL's own answer";
    }
    BN_free(longR);
    BN_free(negativeS);
    BN_free(zero);
  }
}

// Keys that OpenSSL's decoders and its X.509 code build are the engine's
// too: the counts show which implementation signed or verified.
TEST_F(EcEngineMethod, KeysFromEveryOriginRunOnTheRightImplementation) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  const Bytes digest = RandomBytes(32);
  for (const char* curve : {"P-256", "brainpoolP256r1"}) {
    const bool served = std::string(curve) == "P-256";
    SCOPED_TRACE(curve);
    const std::string stem = TempPath(std::string("ec_origin_") + curve);
    const std::string keyPath = stem + ".key", certPath = stem + ".crt", p12Path = stem + ".p12";
    const CommandResult made =
        StockOpenssl("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:" + std::string(curve) + " -nodes -keyout " +
                     keyPath + " -out " + certPath + " -subj /CN=ec-origin -days 2");
    ASSERT_EQ(made.status, 0) << made.output;
    const CommandResult packed = StockOpenssl("pkcs12 -export -in " + certPath + " -inkey " + keyPath + " -out " +
                                              p12Path + " -passout pass:origin");
    ASSERT_EQ(packed.status, 0) << packed.output;

    auto expectSigned = [&](EVP_PKEY* key, const char* origin) {
      SCOPED_TRACE(origin);
      EcCountsDelta counting;
      const Bytes signature = EvpSign(key, digest);
      EXPECT_EQ(EvpVerify(key, digest, signature), 1);
      const velmar::VelmarEcCounts d = counting.Delta();
      EXPECT_EQ(d.sign, served ? 1u : 0u);
      EXPECT_EQ(d.verify, served ? 1u : 0u);
      EXPECT_EQ(d.ownSign, served ? 0u : 1u);
      EXPECT_EQ(d.ownVerify, served ? 0u : 1u);
    };
    {
      EcCountsDelta counting;
      EvpKey generated = GenerateEcKey(curve);
      ASSERT_NE(generated, nullptr);
      EXPECT_EQ(counting.Delta().keygen, served ? 1u : 0u);
      expectSigned(generated.get(), "EVP_EC_gen");
    }
    EvpKey fromPem = ReadPemKey(keyPath, true);
    ASSERT_NE(fromPem, nullptr);
    expectSigned(fromPem.get(), "PEM");

    BIO* in = BIO_new_file(p12Path.c_str(), "rb");
    PKCS12* p12 = in != nullptr ? d2i_PKCS12_bio(in, nullptr) : nullptr;
    BIO_free(in);
    ASSERT_NE(p12, nullptr);
    EVP_PKEY* fromP12 = nullptr;
    X509* certFromP12 = nullptr;
    ASSERT_EQ(PKCS12_parse(p12, "origin", &fromP12, &certFromP12, nullptr), 1);
    PKCS12_free(p12);
    expectSigned(fromP12, "PKCS#12");

    // The self-signed certificate's signature, checked with its own key.
    EcCountsDelta counting;
    EXPECT_EQ(X509_verify(certFromP12, X509_get0_pubkey(certFromP12)), 1);
    const velmar::VelmarEcCounts d = counting.Delta();
    EXPECT_EQ(d.verify, served ? 1u : 0u) << "certificate";
    EXPECT_EQ(d.ownVerify, served ? 0u : 1u) << "certificate";
    EVP_PKEY_free(fromP12);
    X509_free(certFromP12);
  }
}

}  // namespace
}  // namespace enginetest
