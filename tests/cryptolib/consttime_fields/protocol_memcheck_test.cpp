// Signing and agreement through the library's dispatcher, as a user runs
// them, under valgrind's memcheck: the private key is loaded from bytes
// marked undefined and every byte the generator hands out (nonces,
// ephemeral keys) is marked undefined too, so a branch or a memory address
// that depends on a secret anywhere on the way (the scalar multiplication,
// the field and order-field arithmetic, the nonce draw) is reported and fails
// the run. What the protocol publishes (a signature, a verdict) is made
// public by the library itself. Each case is one operation; its result is
// checked against a second key object (the verifier, the peer's agreement).
// Run natively the cases only check their results.
#include <gtest/gtest.h>
#include <valgrind/memcheck.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_dispatch.h"
#include "cryptolib/front/ids_keys.h"
#include "cryptolib/front/ikas_keys.h"
#include "tests/support/secret_rng.h"
#include "tests/support/test_rng.h"

namespace cryptolib::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Secret(Bytes b) {
  VALGRIND_MAKE_MEM_UNDEFINED(b.data(), b.size());
  return b;
}

struct SignCase {
  const char* name;
  uint32_t code;
  uint32_t size;
  bool preSign;  // DSTU 4145 draws its nonce in a pre-signature
  int variant;   // EdDSA: the variant parameter (plain Ed25519 2, Ed448 0); -1 none
};

const SignCase kSignCases[] = {
    {"ecdsa_P256", 0x04140021, 256, false, -1},
    {"ecdsa_P384", 0x04140021, 384, false, -1},
    {"ecdsa_brainpoolP256r1", 0x04260021, 256, false, -1},
    {"ecdsa_secp256k1", 0x04270021, 256, false, -1},
    {"ecgdsa_P256", 0x04140022, 256, false, -1},
    {"ecgdsa_P384", 0x04140022, 384, false, -1},
    {"ecgdsa_brainpoolP256r1", 0x04260022, 256, false, -1},
    {"dstu4145_257", 0x04110020, 257, true, -1},
    {"dstu4145_431", 0x04110020, 431, true, -1},
    {"ed25519", 0x0420002a, 255, false, 2},
    {"ed448", 0x0420002a, 448, false, 0},
};

class SecretSigning : public ::testing::TestWithParam<SignCase> {};

TEST_P(SecretSigning, Signs) {
  const SignCase& c = GetParam();
  SeededRng plain;
  SecretRng secret;
  IDSPrivateKey *keyed = nullptr, *signer = nullptr;
  const uint8_t variant[4] = {static_cast<uint8_t>(c.variant), 0, 0, 0};
  ASSERT_EQ(kOk, CreateSignature(c.code, &plain, c.size, 0, 0, &keyed));
  if (c.variant >= 0) {
    ASSERT_EQ(kOk, keyed->SetParam(1, variant, 4, 0));
  }
  ASSERT_EQ(kOk, keyed->GenerateKeyPair());
  Bytes key(1024);
  uint32_t length = static_cast<uint32_t>(key.size());
  ASSERT_EQ(kOk, keyed->GetPrivateKey(key.data(), &length, 0));
  key.resize(length);
  IDSPublicKey* verifier = nullptr;
  ASSERT_EQ(kOk, keyed->GetPublicKey(&verifier));

  ASSERT_EQ(kOk, CreateSignature(c.code, &secret, c.size, 0, 0, &signer));
  const Bytes secretKey = Secret(key);
  ASSERT_EQ(kOk, signer->SetPrivateKey(secretKey.data(), static_cast<uint32_t>(secretKey.size()), 0, 0));
  if (c.variant >= 0) {
    // EdDSA signs with its public key in the hash: derived from the secret.
    ASSERT_EQ(kOk, signer->SetParam(1, variant, 4, 0));
    IDSPublicKey* derived = nullptr;
    ASSERT_EQ(kOk, signer->GetPublicKey(&derived));
    derived->Release();
  }
  if (c.preSign) {
    ASSERT_EQ(kOk, signer->PreSign(nullptr));
  }
  const Bytes hash(32, 0x5A);
  ISignature* signature = nullptr;
  ASSERT_EQ(kOk, signer->CreateSignature(&signature));
  EXPECT_EQ(kOk, signer->Sign(hash.data(), static_cast<uint32_t>(hash.size()), signature));
  EXPECT_EQ(kOk, verifier->Verify(hash.data(), static_cast<uint32_t>(hash.size()), signature));
  signature->Release();
  verifier->Release();
  signer->Release();
  keyed->Release();
}

INSTANTIATE_TEST_SUITE_P(Schemes, SecretSigning, ::testing::ValuesIn(kSignCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct AgreeCase {
  const char* name;
  uint32_t code;
  uint32_t size;
};

constexpr uint32_t kRFC7748Code = 0x062A0049;

const AgreeCase kAgreeCases[] = {
    {"ecdh_P256", 0x06140040, 256},
    {"ecdh_brainpoolP256r1", 0x06260040, 256},
    {"x25519", kRFC7748Code, 255},
    {"x448", kRFC7748Code, 448},
};

class SecretAgreement : public ::testing::TestWithParam<AgreeCase> {};

Bytes PublicValue(const IKASPublicKey& key) {
  Bytes out(1024);
  uint32_t length = static_cast<uint32_t>(out.size());
  EXPECT_EQ(kOk, key.GetPublicKey(out.data(), &length, 0));
  out.resize(length);
  return out;
}

// The own key, loaded secret, with the peer's public key; the peer computes
// the same value from the own public key.
TEST_P(SecretAgreement, Agrees) {
  const AgreeCase& c = GetParam();
  SeededRng plain;
  SecretRng secret;
  IKASPrivateKey *own = nullptr, *peer = nullptr, *loaded = nullptr;
  ASSERT_EQ(kOk, CreateKeyAgreement(c.code, &plain, c.size, 0, 0, &own));
  ASSERT_EQ(kOk, CreateKeyAgreement(c.code, &plain, c.size, 0, 0, &peer));
  ASSERT_EQ(kOk, own->GeneratePrivateKey());
  ASSERT_EQ(kOk, peer->GeneratePrivateKey());
  IKASPublicKey *ownPublic = nullptr, *peerPublic = nullptr;
  ASSERT_EQ(kOk, own->ComputePublicKey(&ownPublic));
  ASSERT_EQ(kOk, peer->ComputePublicKey(&peerPublic));
  Bytes key(1024);
  uint32_t length = static_cast<uint32_t>(key.size());
  ASSERT_EQ(kOk, own->GetPrivateKey(key.data(), &length));
  key.resize(length);

  ASSERT_EQ(kOk, CreateKeyAgreement(c.code, &secret, c.size, 0, 0, &loaded));
  const Bytes secretKey = Secret(key);
  ASSERT_EQ(kOk, loaded->SetPrivateKey(secretKey.data(), static_cast<uint32_t>(secretKey.size()), 0));
  // The X25519 / X448 public value of the secret key, which the library
  // publishes.
  if (c.code == kRFC7748Code) {
    IKASPublicKey* loadedPublic = nullptr;
    ASSERT_EQ(kOk, loaded->ComputePublicKey(&loadedPublic));
    EXPECT_EQ(PublicValue(*loadedPublic), PublicValue(*ownPublic));
    loadedPublic->Release();
  }
  ASSERT_EQ(kOk, loaded->Agree(peerPublic));
  Bytes ours(1024), theirs(1024);
  uint32_t oursLength = static_cast<uint32_t>(ours.size()), theirsLength = oursLength;
  ASSERT_EQ(kOk, loaded->GetKeyMaterial(0, ours.data(), &oursLength));
  VALGRIND_MAKE_MEM_DEFINED(ours.data(), ours.size());
  ASSERT_EQ(kOk, peer->Agree(ownPublic));
  ASSERT_EQ(kOk, peer->GetKeyMaterial(0, theirs.data(), &theirsLength));
  ours.resize(oursLength);
  theirs.resize(theirsLength);
  EXPECT_EQ(ours, theirs);
  ownPublic->Release();
  peerPublic->Release();
  loaded->Release();
  peer->Release();
  own->Release();
}

INSTANTIATE_TEST_SUITE_P(Schemes, SecretAgreement, ::testing::ValuesIn(kAgreeCases),
                         [](const auto& info) { return std::string(info.param.name); });

const AgreeCase kMqvCases[] = {
    {"mqv_P256", 0x06140045, 256},
    {"mqv_brainpoolP256r1", 0x06260045, 256},
    {"mqv_dstu4145_257", 0x06110045, 257},
    {"mqv_dstu4145_431", 0x06110045, 431},
};

class SecretMqv : public ::testing::TestWithParam<AgreeCase> {
 protected:
  // A key object with a generated key, and its public key.
  static void MakeParty(const AgreeCase& c, IRNG& rng, IKASPrivateKey** key, IKASPublicKey** pub) {
    ASSERT_EQ(kOk, CreateKeyAgreement(c.code, &rng, c.size, 0, 0, key));
    ASSERT_EQ(kOk, (*key)->GeneratePrivateKey());
    ASSERT_EQ(kOk, (*key)->ComputePublicKey(pub));
  }
  // The key of `from`, loaded from bytes marked undefined into a new object.
  static void LoadSecret(const AgreeCase& c, IRNG& rng, const IKASPrivateKey& from, IKASPrivateKey** key) {
    Bytes bytes(1024);
    uint32_t length = static_cast<uint32_t>(bytes.size());
    ASSERT_EQ(kOk, from.GetPrivateKey(bytes.data(), &length));
    bytes.resize(length);
    const Bytes secret = Secret(bytes);
    ASSERT_EQ(kOk, CreateKeyAgreement(c.code, &rng, c.size, 0, 0, key));
    ASSERT_EQ(kOk, (*key)->SetPrivateKey(secret.data(), static_cast<uint32_t>(secret.size()), 0));
  }
};

// Static and ephemeral key of one side loaded secret; the other side computes
// the same value with its two keys and the first side's public keys.
TEST_P(SecretMqv, Agrees) {
  const AgreeCase& c = GetParam();
  SeededRng plain;
  SecretRng secret;
  IKASPrivateKey *a = nullptr, *r = nullptr, *b = nullptr, *s = nullptr, *aSecret = nullptr, *rSecret = nullptr;
  IKASPublicKey *aPublic = nullptr, *rPublic = nullptr, *bPublic = nullptr, *sPublic = nullptr;
  MakeParty(c, plain, &a, &aPublic);
  MakeParty(c, plain, &r, &rPublic);
  MakeParty(c, plain, &b, &bPublic);
  MakeParty(c, plain, &s, &sPublic);
  LoadSecret(c, secret, *a, &aSecret);
  LoadSecret(c, secret, *r, &rSecret);
  ASSERT_FALSE(HasFatalFailure());

  ASSERT_EQ(kOk, aSecret->Agree2(rSecret, rPublic, bPublic, sPublic));
  Bytes ours(1024), theirs(1024);
  uint32_t oursLength = static_cast<uint32_t>(ours.size()), theirsLength = oursLength;
  ASSERT_EQ(kOk, aSecret->GetKeyMaterial(0, ours.data(), &oursLength));
  VALGRIND_MAKE_MEM_DEFINED(ours.data(), ours.size());
  ASSERT_EQ(kOk, b->Agree2(s, sPublic, aPublic, rPublic));
  ASSERT_EQ(kOk, b->GetKeyMaterial(0, theirs.data(), &theirsLength));
  ours.resize(oursLength);
  theirs.resize(theirsLength);
  EXPECT_EQ(ours, theirs);
  for (IKASPublicKey* p : {aPublic, rPublic, bPublic, sPublic}) p->Release();
  for (IKASPrivateKey* k : {a, r, b, s, aSecret, rSecret}) k->Release();
}

INSTANTIATE_TEST_SUITE_P(Schemes, SecretMqv, ::testing::ValuesIn(kMqvCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cryptolib::test
