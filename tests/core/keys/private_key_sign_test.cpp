// Private keys, signatures and key agreement through the core's classes,
// with OpenSSL's command line as the oracle for every file and signature.
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <cstring>

#include "core/common/result_codes.h"
#include "core/keys/evp_dh.h"
#include "core/keys/evp_md.h"
#include "core/keys/gen_params.h"
#include "core/keys/private_evp_key.h"
#include "core/keys/test_util.h"
#include "core/oid/national_objects.h"
#include "core/velmar_engine/ossl_binding.h"
#include "tests/support/file_contents.h"
#include "tests/support/hex.h"
#include "tests/support/oracle.h"

using namespace keytest;

namespace {

class KeysTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vyBindNationalObjects(); }
  void SetUp() override {
    char tmpl[] = "/tmp/core3_keysXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { run("rm -rf " + dir_); }
  std::string path(const char* name) const { return dir_ + "/" + name; }

  // PKCS#8 PEM of the key, written here.
  void writePkcs8(const TCPrivateEVPKey& key, const std::string& file) {
    PKCS8_PRIV_KEY_INFO* p8 = key.getPKCS8();
    ASSERT_NE(p8, nullptr);
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(PEM_write_PKCS8_PRIV_KEY_INFO(f, p8), 1);
    fclose(f);
    PKCS8_PRIV_KEY_INFO_free(p8);
  }
  static bool readPkcs8(TCPrivateEVPKey& key, const std::string& file) {
    FILE* f = fopen(file.c_str(), "r");
    if (f == nullptr) return false;
    PKCS8_PRIV_KEY_INFO* p8 = PEM_read_PKCS8_PRIV_KEY_INFO(f, nullptr, nullptr, nullptr);
    fclose(f);
    const bool ok = key.fromPKCS8(p8);
    PKCS8_PRIV_KEY_INFO_free(p8);
    return ok;
  }

  std::string dir_;
};

struct KeyKind {
  const char* label;
  int type;        // EVP_PKEY_RSA or EVP_PKEY_EC
  int param;       // RSA bits or curve NID
  const char* genpkeyArgs;
};

const KeyKind kKinds[] = {
    {"rsa2048", EVP_PKEY_RSA, 2048, "-algorithm RSA -pkeyopt rsa_keygen_bits:2048"},
    {"ecP256", EVP_PKEY_EC, NID_X9_62_prime256v1, "-algorithm EC -pkeyopt ec_paramgen_curve:P-256"},
};

void generate(TCPrivateEVPKey& key, const KeyKind& kind) {
  TVyX509GenParams params;
  if (kind.type == EVP_PKEY_RSA)
    params.setRSA_bits(static_cast<unsigned>(kind.param));
  else
    params.setECDSANamedCurve(kind.param);
  ASSERT_TRUE(key.generate(&params));
  ASSERT_EQ(key.getType(), kind.type);
}

}  // namespace

TEST_F(KeysTest, GeneratedKeysSignAndOpenSslAgrees) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  for (const auto& kind : kKinds) {
    SCOPED_TRACE(kind.label);
    TCPrivateEVPKey key;
    generate(key, kind);
    writePkcs8(key, path("key.pem"));
    int status = -1;
    const std::string check = run("openssl pkey -in " + path("key.pem") + " -noout -check", &status);
    EXPECT_EQ(status, 0) << check;
    run("openssl pkey -in " + path("key.pem") + " -pubout -out " + path("pub.pem"));

    // Our public key is the one OpenSSL derives from the PKCS#8 file.
    X509_PUBKEY* pub = key.getPubKey();
    unsigned char* der = nullptr;
    const int derLen = i2d_X509_PUBKEY(pub, &der);
    X509_PUBKEY_free(pub);
    run("openssl pkey -pubin -in " + path("pub.pem") + " -outform DER -out " + path("pub.der"));
    EXPECT_EQ(vytest::FileBytes(path("pub.der")), std::vector<unsigned char>(der, der + derLen));
    OPENSSL_free(der);

    const std::string message = "The quick brown fox jumps over the lazy dog";
    writeFile(path("data"), std::vector<unsigned char>(message.begin(), message.end()));
    TVyXEVP_MD signer(key.get());
    std::vector<unsigned char> sig(TVyXEVP_MD::kSignatureCapacity);
    unsigned sigLen = static_cast<unsigned>(sig.size());
    ASSERT_EQ(signer.signData(message.data(), static_cast<unsigned>(message.size()), sig.data(), &sigLen), 0u);
    ASSERT_TRUE(signer.isGood());
    sig.resize(sigLen);
    writeFile(path("sig"), sig);
    const std::string mdName = EVP_MD_get0_name(signer.md());
    const std::string verified = run("openssl dgst -" + mdName + " -verify " + path("pub.pem") + " -signature " +
                                     path("sig") + " " + path("data"));
    EXPECT_NE(verified.find("Verified OK"), std::string::npos) << verified;
    EXPECT_EQ(signer.verifyData(message.data(), static_cast<unsigned>(message.size()), sig.data(), sigLen), 0u);
  }
}

TEST_F(KeysTest, KeysOfOpenSslAreReadAndTheirSignaturesVerifyHere) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  for (const auto& kind : kKinds) {
    SCOPED_TRACE(kind.label);
    int status = -1;
    run(std::string("openssl genpkey ") + kind.genpkeyArgs + " -out " + path("key.pem"), &status);
    ASSERT_EQ(status, 0);
    run("openssl pkey -in " + path("key.pem") + " -pubout -out " + path("pub.pem"));
    TCPrivateEVPKey key;
    ASSERT_TRUE(readPkcs8(key, path("key.pem")));
    EXPECT_EQ(key.getType(), kind.type);
    EXPECT_EQ(key.getSaveType(), kind.type);

    std::vector<unsigned char> data(1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 31);
    writeFile(path("data"), data);
    run("openssl dgst -sha256 -sign " + path("key.pem") + " -out " + path("sig") + " " + path("data"), &status);
    ASSERT_EQ(status, 0);
    auto sig = vytest::FileBytes(path("sig"));
    const auto kept = sig;
    TVyXEVP_MD verifier(key.get());
    EXPECT_EQ(verifier.verifyData(data.data(), 1000, sig.data(), static_cast<unsigned>(sig.size())), 0u);
    EXPECT_EQ(sig, kept) << "the caller's signature is left as it was";
    data[5] ^= 1;
    EXPECT_EQ(verifier.verifyData(data.data(), 1000, sig.data(), static_cast<unsigned>(sig.size())),
              vyrc::kSignatureInvalid);
  }
}

TEST_F(KeysTest, KeyIdentifierIsTheSubjectKeyIdentifierOfOpenSsl) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  for (const auto& kind : kKinds) {
    SCOPED_TRACE(kind.label);
    TCPrivateEVPKey key;
    generate(key, kind);
    writePkcs8(key, path("key.pem"));
    int status = -1;
    run("openssl req -new -x509 -key " + path("key.pem") + " -subj /CN=t -days 1 -out " + path("c.pem"), &status);
    ASSERT_EQ(status, 0);
    std::string ski = run("openssl x509 -in " + path("c.pem") + " -noout -ext subjectKeyIdentifier");
    ski = ski.substr(ski.find('\n') + 1);
    std::string hex;
    for (char c : ski)
      if (isxdigit(static_cast<unsigned char>(c))) hex += static_cast<char>(toupper(c));
    ASSERT_TRUE(key.initID());
    EXPECT_EQ(vytest::ToHex(key.keyID().buffPtr(), static_cast<size_t>(key.keyID().getSize())), hex);
  }
}

TEST_F(KeysTest, CopyCarriesParametersOnly) {
  TCPrivateEVPKey key;
  generate(key, kKinds[1]);
  key.setSignPKeyID(NID_ecdsa_with_SHA256);
  ASSERT_TRUE(key.initID());
  TCPrivateEVPKey copy(key);
  ASSERT_NE(copy.get(), nullptr);
  EXPECT_EQ(copy.getType(), EVP_PKEY_EC);
  EXPECT_EQ(copy.getSignNID(), NID_ecdsa_with_SHA256);
  EXPECT_TRUE(copy.keyID() == key.keyID());
  EXPECT_FALSE(copy.missingParams());
  EXPECT_EQ(copy.getPKCS8(), nullptr) << "no private part";
  ERR_clear_error();
  EXPECT_EQ(copy.get() == key.get(), false);
  // sign_md names the digest by the signature NID.
  EXPECT_EQ(key.sign_md(), EVP_sha256());
}

TEST_F(KeysTest, GenerationParameters) {
  TVyX509GenParams params;
  X509_ALGOR* rsa = X509_ALGOR_new();
  ASN1_INTEGER* bits = ASN1_INTEGER_new();
  ASN1_INTEGER_set(bits, 2048);
  X509_ALGOR_set0(rsa, OBJ_nid2obj(NID_rsaEncryption), V_ASN1_INTEGER, bits);
  EXPECT_TRUE(params.setAlgorithm(rsa, 0));
  EXPECT_EQ(params.type(), EVP_PKEY_RSA);
  EXPECT_EQ(params.RSA_bits(), 2048u);
  EXPECT_EQ(params.params(), nullptr);
  X509_ALGOR_free(rsa);
  EXPECT_STREQ(params.caption().c_str(), "Ключ RSA");

  params.setParamsOID("1.2.840.10045.3.1.7");
  EXPECT_STREQ(params.caption().c_str(), OBJ_nid2ln(NID_X9_62_prime256v1));
  params.setCaption("Мои ключи");
  params.clear();
  EXPECT_STREQ(params.caption().c_str(), "Мои ключи") << "clear keeps the caption";

  // A K-variant type reads as the DSTU 4145 type when mapped.
  params.setType(vyNid(VyObj::Dstu4145leK384));
  EXPECT_EQ(params.type(true), vyNid(VyObj::Dstu4145le));
  EXPECT_EQ(params.type(false), vyNid(VyObj::Dstu4145leK384));

  // An EC identifier with a named curve generates on that curve.
  TCPrivateEVPKey pattern;
  generate(pattern, kKinds[1]);
  TVyX509GenParams fromKey;
  ASSERT_TRUE(fromKey.fromPattern(&pattern));
  EXPECT_EQ(fromKey.type(), EVP_PKEY_EC);
  TCPrivateEVPKey sibling;
  ASSERT_TRUE(sibling.generate(&fromKey));
  EXPECT_EQ(EVP_PKEY_get_bits(sibling.get()), 256);
}

TEST_F(KeysTest, EcKeyFromAlgorithmParameters) {
  X509_ALGOR* named = X509_ALGOR_new();
  X509_ALGOR_set0(named, OBJ_nid2obj(NID_X9_62_id_ecPublicKey), V_ASN1_OBJECT, OBJ_nid2obj(NID_secp384r1));
  EC_KEY* ec = eckey_fromAlgor(named);
  ASSERT_NE(ec, nullptr);
  EXPECT_EQ(EC_GROUP_get_curve_name(EC_KEY_get0_group(ec)), NID_secp384r1);
  EC_KEY_free(ec);
  X509_ALGOR_free(named);

  X509_ALGOR* none = X509_ALGOR_new();
  X509_ALGOR_set0(none, OBJ_nid2obj(NID_X9_62_id_ecPublicKey), V_ASN1_NULL, nullptr);
  ERR_clear_error();
  EXPECT_EQ(eckey_fromAlgor(none), nullptr);
  EXPECT_EQ(ERR_GET_REASON(ERR_peek_last_error()), EC_R_DECODE_ERROR);
  ERR_clear_error();
  X509_ALGOR_free(none);
  EXPECT_EQ(TCPrivateEVPKey::doPKEY_CTX_ctrl(nullptr, 1, 0, nullptr), -2);
  ERR_clear_error();
}

TEST_F(KeysTest, HashFinishAndSignatureRoom) {
  TCPrivateEVPKey key;
  generate(key, kKinds[0]);
  TVyXEVP_MD md(key.get());
  ASSERT_TRUE(md.init());
  ASSERT_TRUE(md.update("abc", 3));
  unsigned char hash[64];
  unsigned len = 0;
  ASSERT_TRUE(md.final(hash, &len)) << "a zero length asks for the hash";
  EXPECT_EQ(len, 32u);
  unsigned char expected[32];
  SHA256(reinterpret_cast<const unsigned char*>("abc"), 3, expected);
  EXPECT_EQ(0, memcmp(hash, expected, 32));

  ASSERT_TRUE(md.init());
  md.update("abc", 3);
  len = 16;
  EXPECT_FALSE(md.final(hash, &len));
  EXPECT_EQ(len, 32u);

  // The signature goes into the caller's room, never past it.
  std::vector<unsigned char> small(16, 0xEE);
  unsigned room = static_cast<unsigned>(small.size());
  EXPECT_EQ(md.signData("abc", 3, small.data(), &room), vyrc::kBufferTooSmall);
  EXPECT_EQ(small, std::vector<unsigned char>(16, 0xEE));

  TVyXEVP_MD empty;
  unsigned char sig[8];
  unsigned sl = sizeof sig;
  EXPECT_EQ(empty.signData("abc", 3, sig, &sl), vyrc::kKeyMissing);
  EXPECT_EQ(empty.verifyHash(hash, 32, sig, 8), vyrc::kKeyMissing);
}

TEST_F(KeysTest, OctetStringWrappingOfDstuSignatures) {
  const unsigned char raw[] = {1, 2, 3, 4, 5};
  unsigned derLen = 0;
  unsigned char* der = TVyXEVP_MD::sign2asn(raw, sizeof raw, derLen);
  ASSERT_NE(der, nullptr);
  EXPECT_EQ(vytest::ToHex(der, derLen), "04050102030405");
  unsigned char back[8];
  EXPECT_EQ(TVyXEVP_MD::asn2sign(der, derLen, back), 5u);
  EXPECT_EQ(0, memcmp(back, raw, 5));
  EXPECT_EQ(TVyXEVP_MD::asn2sign(raw, sizeof raw, nullptr), 0u);
  OPENSSL_free(der);
}

TEST_F(KeysTest, KeyAgreementGivesTheSharedSecretAsKey) {
  struct Case {
    int curve;
    size_t secretLen;
  } cases[] = {{NID_X9_62_prime192v1, 24}, {NID_X9_62_prime256v1, 32}, {NID_secp384r1, 48}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.secretLen);
    TVyX509GenParams params;
    params.setECDSANamedCurve(c.curve);
    TVyXEvpDH alice, bob;
    ASSERT_EQ(alice.initialize(&params), 0u);
    ASSERT_EQ(bob.initialize(&params), 0u);
    int len = 0;
    EXPECT_EQ(bob.getSelfDERPubKey(nullptr, &len), vyrc::kBufferTooSmall);
    std::vector<unsigned char> bobDer(static_cast<size_t>(len));
    ASSERT_EQ(bob.getSelfDERPubKey(bobDer.data(), &len), 0u);

    // What OpenSSL itself derives.
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(alice.get(), nullptr);
    EVP_PKEY_derive_init(ctx);
    EVP_PKEY_derive_set_peer(ctx, bob.get());
    std::vector<unsigned char> secret(128);
    size_t secretLen = secret.size();
    ASSERT_EQ(EVP_PKEY_derive(ctx, secret.data(), &secretLen), 1);
    EVP_PKEY_CTX_free(ctx);
    ASSERT_EQ(secretLen, c.secretLen);

    unsigned char key[32];
    if (secretLen > 32 && dstu34311_md() == nullptr) {
      EXPECT_EQ(alice.getDERDerivedGOSTKey(bobDer.data(), static_cast<unsigned>(len), key), vyrc::kCryptoOpFailed);
      continue;  // long secrets need the engine's GOST 34.311, not loaded here
    }
    ASSERT_EQ(alice.getDERDerivedGOSTKey(bobDer.data(), static_cast<unsigned>(len), key), 0u);
    std::vector<unsigned char> expected(32, 0);
    std::copy(secret.begin(), secret.begin() + static_cast<long>(std::min<size_t>(secretLen, 32)), expected.begin());
    if (secretLen <= 32) { EXPECT_EQ(std::vector<unsigned char>(key, key + 32), expected); }
  }
}

TEST_F(KeysTest, KeyAgreementRefusesAPeerOfAnotherFamily) {
  TVyX509GenParams ecParams;
  ecParams.setECDSANamedCurve(NID_X9_62_prime256v1);
  TVyXEvpDH own;
  ASSERT_EQ(own.initialize(&ecParams), 0u);
  TCPrivateEVPKey rsa;
  generate(rsa, kKinds[0]);
  X509_PUBKEY* pub = rsa.getPubKey();
  unsigned char* der = nullptr;
  const int n = i2d_X509_PUBKEY(pub, &der);
  unsigned char key[32];
  EXPECT_EQ(own.getDERDerivedGOSTKey(der, static_cast<unsigned>(n), key), vyrc::kIncompatibleParameters);
  const unsigned char junk[] = {0x30, 0x03, 0x01};
  EXPECT_EQ(own.getDERDerivedGOSTKey(junk, sizeof junk, key), vyrc::kAsn1DecodeFailed);
  OPENSSL_free(der);
  X509_PUBKEY_free(pub);
  ERR_clear_error();
}

// DSTU 4145 keys of the engine through the core's classes: generation on a
// named curve and from a pattern key's parameters (the core hands the group
// to the engine's key generation in the context record), raw signatures that
// the engine takes wrapped in an OCTET STRING, key identifiers and the
// digest-mapping modes.
TEST_F(KeysTest, NationalKeys) {
  TVyX509GenParams params;
  params.setDSTUNamedCurve(vyNid(VyObj::AgreementCurve), vyNid(VyObj::Dstu4145leK256));
  params.setType(vyNid(VyObj::Dstu4145leK256));
  TCPrivateEVPKey key;
  ASSERT_TRUE(key.generate(&params));
  EXPECT_EQ(key.getType(), vyNid(VyObj::Dstu4145le));
  EXPECT_EQ(key.getSignNID(), vyNid(VyObj::Dstu4145leK256));
  key.setSignPKeyID(vyNid(VyObj::Dstu4145leK384));
  EXPECT_EQ(key.getSignNID(), vyNid(VyObj::Dstu4145leK256)) << "sized by the 257-bit key";
  EXPECT_EQ(EVP_PKEY_get_bits(key.get()), 257);

  // A key made from the first one's parameters lies on the same curve.
  TVyX509GenParams pattern;
  ASSERT_TRUE(pattern.fromEVP(key.get()));
  TCPrivateEVPKey twin;
  ASSERT_TRUE(twin.generate(&pattern));
  EXPECT_EQ(EVP_PKEY_parameters_eq(twin.get(), key.get()), 1);
  EXPECT_NE(EVP_PKEY_eq(twin.get(), key.get()), 1);

  // Raw signatures of 2L bytes; the engine verifies them as OCTET STRINGs.
  const std::string message = "DSTU 4145 through the core";
  TVyXEVP_MD signer(key.get());
  std::vector<unsigned char> sig(TVyXEVP_MD::kSignatureCapacity);
  unsigned sigLen = static_cast<unsigned>(sig.size());
  ASSERT_EQ(signer.signData(message.data(), static_cast<unsigned>(message.size()), sig.data(), &sigLen), 0u);
  EXPECT_EQ(sigLen, 64u);
  EXPECT_EQ(signer.verifyData(message.data(), static_cast<unsigned>(message.size()), sig.data(), sigLen), 0u);
  sig[3] ^= 1;
  EXPECT_NE(signer.verifyData(message.data(), static_cast<unsigned>(message.size()), sig.data(), sigLen), 0u);

  // Identifiers: GOST 34.311 of the public key octets for the key's own
  // NID, DSTU 7564 when every object maps to it.
  TCPrivateEVPKey ownNid(key.get(), true), mapped(key.get(), true);
  const TCDSTU4145DigestMapMode saved = getMDMapMode();
  setMDMapMode(kMDMapOwnNid);
  ASSERT_TRUE(ownNid.initID());
  EXPECT_EQ(ownNid.sign_md(), nullptr) << "no signature NID chosen yet";
  setMDMapMode(kMDMapAll);
  ASSERT_TRUE(mapped.initID());
  EXPECT_EQ(ownNid.keyID().getSize(), 32);
  EXPECT_NE(ownNid.keyID().compare(mapped.keyID()), 0);
  TVyX509GenParams le;
  le.setDSTUNamedCurve(vyNid(VyObj::AgreementCurve), vyNid(VyObj::Dstu4145le));
  le.setType(vyNid(VyObj::Dstu4145le));
  TCPrivateEVPKey leKey;
  ASSERT_TRUE(leKey.generate(&le));
  leKey.setSignPKeyID(vyNid(VyObj::Dstu4145le));
  EXPECT_EQ(leKey.sign_md(), dstu7564_256_md()) << "mapped to DSTU 7564 sized by the key";
  setMDMapMode(saved);
  ERR_clear_error();
}

TEST_F(KeysTest, EcPublicKeyBytesAreNeverTakenForAnOctetString) {
  // An uncompressed P-256 point is 04, X, Y: with X starting 3F it reads as a
  // complete 63-byte OCTET STRING. Such a key must still give its 65 bytes.
  // The key was made once with openssl genpkey; its point is as openssl
  // prints it.
  static const char kPem[] =
      "-----BEGIN PRIVATE KEY-----\n"
      "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgVBE35gMmF3zGoORv\n"
      "QsBqdJrl7UU0pkhvXz7IeDZDu42hRANCAAQ/r/+F8tFPPI4dKr8gtaXuFAhRPOuQ\n"
      "oSgbJlj7s8U+hb0sxVJLQOs4/XSEz8HBoSIDd5iIooJ9kIOmSXAzbKQ+\n"
      "-----END PRIVATE KEY-----\n";
  const std::string point =
      "043FAFFF85F2D14F3C8E1D2ABF20B5A5EE1408513CEB90A1281B2658FBB3C53E85"
      "BD2CC5524B40EB38FD7484CFC1C1A12203779888A2827D9083A64970336CA43E";
  BIO* bio = BIO_new_mem_buf(kPem, -1);
  EVP_PKEY* fixed = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  ASSERT_NE(fixed, nullptr);
  TVyXEvpDH key;
  ASSERT_TRUE(key.set(fixed, false));
  ASN1_OCTET_STRING* pub = key.getPubKey();
  ASSERT_NE(pub, nullptr);
  ASSERT_EQ(ASN1_STRING_length(pub), 65);
  EXPECT_EQ(vytest::ToHex(ASN1_STRING_get0_data(pub), 65), point);
  // The peer made from these bytes is the key itself.
  EVP_PKEY* peer = key.peerFromPubKey(pub);
  ASSERT_NE(peer, nullptr);
  EXPECT_EQ(EVP_PKEY_eq(peer, key.get()), 1);
  EVP_PKEY_free(peer);
}
