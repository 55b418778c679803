// The token-backed key container on SoftHSM2 (through the forwarding module's
// active kind): a file container duplicated onto the token keeps its keys
// there, the image in the data object "ascm"; loaded back, its keys sign on
// the token; what is not possible on a token answers 0xC080000F.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstring>

#include <memory>
#include <string>
#include <vector>

#include "api/devices/dev_storage.h"
#include "core/asn1/asn1_octet_string.h"
#include "core/container/p11_keys_context.h"
#include "core/keys/gen_params.h"
#include "core/keys/private_evp_key.h"
#include "core/records/record_base.h"
#include "p11/cryptoki/p11_key_ref.h"
#include "tests/p11/support/token_fixture.h"

namespace {

const char kSigned[] = "container on the token";

std::vector<uint8_t> SignWith(EVP_PKEY* key) {
  std::vector<uint8_t> signature(EVP_PKEY_get_size(key));
  size_t length = signature.size();
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const bool ok = EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                  EVP_DigestSign(ctx, signature.data(), &length, reinterpret_cast<const uint8_t*>(kSigned),
                                 sizeof kSigned) == 1;
  EVP_MD_CTX_free(ctx);
  signature.resize(ok ? length : 0);
  return signature;
}

bool VerifiesWith(EVP_PKEY* key, const std::vector<uint8_t>& signature) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const bool ok = !signature.empty() && EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                  EVP_DigestVerify(ctx, signature.data(), signature.size(), reinterpret_cast<const uint8_t*>(kSigned),
                                   sizeof kSigned) == 1;
  EVP_MD_CTX_free(ctx);
  return ok;
}

// A file container with one RSA key and its certificate (keys without a
// certificate or request are kept as previous keys only).
TCPrivateEVPKey* MakeCertifiedKey(TCBaseUserKeysContext& plain, unsigned bits) {
  TVyX509GenParams params;
  params.setRSA_bits(bits);
  if (plain.generateNewSignKeys(&params, nullptr) != 0) return nullptr;
  TCPrivateEVPKey* key = plain.newSignKey();
  const vytest::X509Ptr cert = vytest::MakeCertificate("Container owner", true, key->get());
  unsigned char* der = nullptr;
  const int length = i2d_X509(cert.get(), &der);
  plain.addCertificate(der, static_cast<unsigned>(length));
  OPENSSL_free(der);
  return key;
}

class TokenKeysContext : public vytest::SoftHsmToken {
 protected:
  // The signing key of the loaded container, bound to its token (the session opened with the PIN).
  static EVP_PKEY* SignKeyOnToken(TVyXP11KeysContext& loaded) {
    loaded.startSession();
    char pin[kDevPinBufferSize] = {};
    strcpy(pin, vytest::kUserPin);
    if (loaded.token()->storage()->open(pin) != 0) return nullptr;
    return loaded.velmarGetEVP_SignKey(false);
  }

  // The token's container, loaded, holds one key pair with its certificate:
  // the key (held on the token) is publicKey's, and the token signs with it.
  void ExpectOneKeyPairSigningOnTheToken(EVP_PKEY* publicKey) {
    TVyXP11KeysContext loaded(false, vytest::kForwardKind);
    ASSERT_EQ(loaded.load(ContainerName().c_str(), vytest::kUserPin), 0u);
    TCPrivateEVPKey* onToken = loaded.activeSignKey();
    ASSERT_NE(onToken, nullptr) << "the key with its certificate is the active signing key";
    EXPECT_TRUE(onToken->checkFlags(kRecordVolatile));
    EXPECT_EQ(loaded.certificates().getCount(), 1);
    EXPECT_EQ(EVP_PKEY_eq(onToken->get(), publicKey), 1) << "the public key is the pair's";
    EVP_PKEY* signer = SignKeyOnToken(loaded);
    ASSERT_NE(signer, nullptr);
    EXPECT_TRUE(VerifiesWith(publicKey, SignWith(signer))) << "the token signs with the pair's key";
    loaded.endSession();
  }

  std::string ContainerName() {
    std::string serial = serial_;
    for (char& c : serial) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return "@:FWD_" + serial;
  }
};

TEST_F(TokenKeysContext, FileRoadsAreRefused) {
  TVyXP11KeysContext context(false, vytest::kForwardKind);
  ASSERT_NE(context.token(), nullptr);
  EXPECT_TRUE(context.isActiveToken());
  const std::string file = vytest::ProcessTempDir() + "plain.p12";
  EXPECT_EQ(context.fileLoad(file.c_str(), "pw"), 0xC080000Fu);
  EXPECT_EQ(context.fileSave(file.c_str(), "pw"), 0xC080000Fu);
  EXPECT_EQ(context.saveAs(file.c_str(), false), 0xC080000Fu);
  EXPECT_EQ(context.devLoad(file.c_str(), vytest::kUserPin), 0xC080000Fu);
  EXPECT_EQ(context.devSave(file.c_str(), vytest::kUserPin), 0xC080000Fu);
  TVyXP11KeysContext other(false, vytest::kForwardKind);
  EXPECT_EQ(context.duplicateFrom(&other), 0xC080000Fu);  // an active token is no source
}

TEST_F(TokenKeysContext, SharedByReferenceCount) {
  TVyXP11KeysContext context(true, vytest::kForwardKind);
  EXPECT_FALSE(context.shouldFree());
  EXPECT_EQ(context.newInstance(), &context);
  EXPECT_EQ(context.newInstance(), &context);
  context.freeInstanse();
  EXPECT_FALSE(context.shouldFree());
  context.freeInstanse();
  context.freeInstanse();
  context.freeInstanse();  // never below 0
  EXPECT_EQ(context.referenceCount(), 0);
  EXPECT_TRUE(context.shouldFree());
}

TEST_F(TokenKeysContext, FileContainerDuplicatedOntoTheTokenSignsThere) {
  TCBaseUserKeysContext plain;
  TCPrivateEVPKey* original = MakeCertifiedKey(plain, 2048);
  ASSERT_NE(original, nullptr);

  const std::string name = ContainerName();
  {
    TVyXP11KeysContext context(false, vytest::kForwardKind);
    context.setFileName(name.c_str());
    ASSERT_EQ(context.initializeNewCtx(vytest::kUserPin, false), 0u);
    ASSERT_EQ(context.duplicateFrom(&plain), 0u);
    EXPECT_TRUE(context.modified());
    ASSERT_EQ(context.devSave(name.c_str(), vytest::kUserPin), 0u);
    context.endSession();
  }
  // pkcs11-tool lists exactly the pair, its certificate (when it is a working one) and the container object.
  int data = 0, keys = 0;
  for (const auto& o : ToolObjects()) {
    if (o.kind == "Data") {
      ++data;
      EXPECT_EQ(o.label, "'ascm'");
      EXPECT_TRUE(o.privateFlag);
    } else if (o.kind != "Certificate") {
      ++keys;
      EXPECT_EQ(o.label.rfind("VLM", 0), 0u) << o.label;
    }
  }
  EXPECT_EQ(data, 1);
  EXPECT_EQ(keys, 2);

  TVyXP11KeysContext loaded(false, vytest::kForwardKind);
  ASSERT_EQ(loaded.load(name.c_str(), vytest::kUserPin), 0u);
  TCPrivateEVPKey* onToken = loaded.activeSignKey();
  ASSERT_NE(onToken, nullptr);
  EXPECT_TRUE(onToken->checkFlags(kRecordVolatile));
  EXPECT_TRUE(onToken->keyID().equal(original->keyID().get()));
  EVP_PKEY* key = SignKeyOnToken(loaded);
  ASSERT_NE(key, nullptr);
  TCP11PriveKey reference;
  EXPECT_TRUE(EVP_getP11Key(key, reference));
  EXPECT_TRUE(VerifiesWith(original->get(), SignWith(key)));
  loaded.endSession();
}

// An image on the token whose private keys are gone from it is no container of that token.
TEST_F(TokenKeysContext, ImageWithoutItsTokenKeysIsRefused) {
  TCBaseUserKeysContext plain;
  ASSERT_NE(MakeCertifiedKey(plain, 1024), nullptr);
  const std::string name = ContainerName();
  {
    TVyXP11KeysContext context(false, vytest::kForwardKind);
    context.setFileName(name.c_str());
    ASSERT_EQ(context.initializeNewCtx(vytest::kUserPin, false), 0u);
    ASSERT_EQ(context.duplicateFrom(&plain), 0u);
    ASSERT_EQ(context.devSave(name.c_str(), vytest::kUserPin), 0u);
    context.endSession();
  }
  int deleted = 0;
  for (const auto& o : ToolObjects()) {
    if (o.kind != "Private Key") continue;
    int status = -1;
    Tool("--delete-object --type privkey --id " + o.id, &status);
    deleted += status == 0 ? 1 : 0;
  }
  ASSERT_EQ(deleted, 1);
  TVyXP11KeysContext loaded(false, vytest::kForwardKind);
  EXPECT_EQ(loaded.load(name.c_str(), vytest::kUserPin), 0xC0800019u);
  EXPECT_TRUE(loaded.empty());
}

}  // namespace

namespace {

// Key pairs and their certificates written by pkcs11-tool alone (no data
// object of this system on the token), as another program or a user leaves
// them: the token's container is its keys and certificates.
struct OutsideKeyCase {
  const char* name;
  const char* keyType;   // pkcs11-tool's --key-type
  const char* id;        // CKA_ID of the pair and the certificate
};

class OutsideKeys : public TokenKeysContext, public ::testing::WithParamInterface<OutsideKeyCase> {
 protected:
  // Makes the pair on the token, and a certificate of its public key signed by a throw-away CA.
  void WriteKeyAndCertificate(const OutsideKeyCase& c) {
    publicKey_ = ToolKeyPair(c.keyType, c.id);
    ASSERT_TRUE(publicKey_) << "pkcs11-tool --keypairgen, --read-object";
    ASSERT_TRUE(PutCertificate(publicKey_.get(), c.id, "Outside owner", 0)) << "pkcs11-tool --write-object";
  }

  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey_{nullptr, EVP_PKEY_free};
};

TEST_P(OutsideKeys, OpenAsAContainerAndSignOnTheToken) {
  const OutsideKeyCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(WriteKeyAndCertificate(c));
  for (const auto& o : ToolObjects()) EXPECT_NE(o.kind, "Data") << "no image is written by the test";

  ExpectOneKeyPairSigningOnTheToken(publicKey_.get());
}

// Without keys and without an image the token holds no container at all.
TEST_F(TokenKeysContext, BlankTokenHoldsNoContainer) {
  TVyXP11KeysContext loaded(false, vytest::kForwardKind);
  EXPECT_EQ(loaded.load(ContainerName().c_str(), vytest::kUserPin), 0xC0C00303u);
  EXPECT_TRUE(loaded.empty());
}

// A private key imported from a file with its certificate and no public-key
// object (pkcs11-tool --write-object --type privkey, then the certificate),
// as keys moved from files are often left: the certificate of the same
// CKA_ID gives the public key, unless it is visibly another key's (another
// RSA modulus, another curve than the private key's CKA_EC_PARAMS).
struct ImportedKeyCase {
  const char* name;
  const char* key;          // "rsa" or the curve of an EC key
  const char* certifiedKey;  // the certificate's: null for the imported key's own
};

class ImportedKeys : public TokenKeysContext, public ::testing::WithParamInterface<ImportedKeyCase> {
 protected:
  static std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> NewKey(const std::string& kind) {
    return {kind == "rsa" ? EVP_RSA_gen(2048) : EVP_EC_gen(kind.c_str()), EVP_PKEY_free};
  }

  // Writes the private key alone and then a certificate of certified's public key, both under one CKA_ID.
  void ImportKeyAndCertificate(EVP_PKEY* key, EVP_PKEY* certified) {
    ASSERT_TRUE(ImportPrivateKey(key, "0c")) << "pkcs11-tool --write-object --type privkey";
    const std::string dir = vytest::ProcessTempDir();
    const vytest::X509Ptr cert = vytest::MakeCertificate("Imported owner", true, certified);
    const std::string certFile = dir + "imported_cert.der";
    FILE* f = fopen(certFile.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    i2d_X509_fp(f, cert.get());
    fclose(f);
    ASSERT_TRUE(ToolWrite(certFile, "cert", "0c")) << "pkcs11-tool --write-object --type cert";
    for (const auto& o : ToolObjects()) EXPECT_NE(o.kind, "Public Key") << "the fixture holds no public-key object";
  }
};

TEST_P(ImportedKeys, CertificateGivesThePublicKey) {
  const ImportedKeyCase& c = GetParam();
  const auto key = NewKey(c.key);
  const auto other = NewKey(c.certifiedKey != nullptr ? c.certifiedKey : c.key);
  ASSERT_TRUE(key && other);
  ASSERT_NO_FATAL_FAILURE(ImportKeyAndCertificate(key.get(), c.certifiedKey != nullptr ? other.get() : key.get()));

  if (c.certifiedKey != nullptr) {
    // Another key's public half is never taken for this key's: no container.
    TVyXP11KeysContext loaded(false, vytest::kForwardKind);
    EXPECT_EQ(loaded.load(ContainerName().c_str(), vytest::kUserPin), 0xC0C00303u);
    EXPECT_TRUE(loaded.empty());
    return;
  }
  ExpectOneKeyPairSigningOnTheToken(key.get());
}

INSTANTIATE_TEST_SUITE_P(Pkcs11Tool, ImportedKeys,
                         ::testing::Values(ImportedKeyCase{"P256", "P-256", nullptr},
                                           ImportedKeyCase{"Rsa2048", "rsa", nullptr},
                                           ImportedKeyCase{"P256CertifiedOnP384", "P-256", "P-384"},
                                           ImportedKeyCase{"Rsa2048CertifiedForAnotherModulus", "rsa", "rsa"}),
                         [](const ::testing::TestParamInfo<ImportedKeyCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Pkcs11Tool, OutsideKeys,
                         ::testing::Values(OutsideKeyCase{"P256", "EC:prime256v1", "0a"},
                                           OutsideKeyCase{"Rsa2048", "rsa:2048", "0b"}),
                         [](const ::testing::TestParamInfo<OutsideKeyCase>& info) { return info.param.name; });

}  // namespace
