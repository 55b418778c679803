// EdDSA (family 32) and X25519 / X448 (family 42) made by algorithm code
// through the dispatchers: each code and size gives an object that keeps its
// code, reports its size, and works end to end (a signature that verifies,
// two parties that reach the same secret).
#include <gtest/gtest.h>

#include <cstring>

#include "cryptolib/front/asym_dispatch.h"
#include "cryptolib/front/ids_keys.h"
#include "cryptolib/front/ikas_keys.h"
#include "cryptolib/front/isignature.h"
#include "cryptolib/rng/rng_factory.h"

namespace {

using namespace cryptolib;

// Takes each key object from a bare algorithm code to a finished operation, so a wrong route shows
// up as a failed signature or agreement and not just as a wrong status. The fixture creates and
// instantiates one generator before each test, and every create call receives it, because the
// tests go on to generate keys. Objects come back through out-pointers and are released by hand at
// the end of each loop pass, before TearDown releases the generator.
class DispatchByCode : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateRNG(0x07000361, &generator_), 0);
    ASSERT_EQ(generator_->Instantiate(nullptr, 0), 0);
  }
  void TearDown() override { generator_->Release(); }
  IRNG* generator_ = nullptr;
};

TEST_F(DispatchByCode, EdDSASignersOfFamily32) {
  const struct {
    uint32_t code;
    uint32_t size;
    // The reported key size can differ from the requested one: size 448 reports 456 bits, which is
    // 57 whole bytes, while 255 is reported unchanged.
    uint32_t keyBits;
    uint8_t plainVariant;
  } cases[] = {
      {0x0420002a, 255, 255, 2}, {0x0420072a, 255, 255, 2},  // byte 1 is not read
      {0x0420002a, 448, 456, 0}, {0x0420012a, 448, 456, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code << std::dec << " size " << c.size);
    IDSPrivateKey* signer = nullptr;
    ASSERT_EQ(CreateSignature(c.code, generator_, c.size, 0, 0, &signer), 0);
    EXPECT_EQ(signer->GetAlgorithmCode(), c.code);
    EXPECT_EQ(signer->GetKeyBits(), c.keyBits);
    ASSERT_EQ(signer->GenerateKeyPair(), 0);
    IDSPublicKey* verifier = nullptr;
    ASSERT_EQ(signer->GetPublicKey(&verifier), 0);
    EXPECT_EQ(verifier->GetAlgorithmCode(), c.code);
    // The variant travels as four bytes with the low byte first, and its value depends on the
    // curve: 2 for size 255, 0 for size 448.
    const uint8_t variant[4] = {c.plainVariant, 0, 0, 0};
    ASSERT_EQ(signer->SetParam(1, variant, 4, 0), 0);
    ISignature* sig = nullptr;
    ASSERT_EQ(signer->CreateSignature(&sig), 0);
    const uint8_t message[] = "by code";
    ASSERT_EQ(signer->Sign(message, sizeof message, sig), 0);
    // The verifier was made before the variant changed: a fresh one takes it.
    IDSPublicKey* current = nullptr;
    ASSERT_EQ(signer->GetPublicKey(&current), 0);
    EXPECT_EQ(current->Verify(message, sizeof message, sig), 0);
    sig->Release();
    current->Release();
    verifier->Release();
    signer->Release();
  }
}

TEST_F(DispatchByCode, X25519AndX448OfFamily42) {
  for (uint32_t size : {255u, 448u}) {
    SCOPED_TRACE(size);
    const uint32_t code = 0x062A0049;
    IKASPrivateKey* a = nullptr;
    IKASPrivateKey* b = nullptr;
    ASSERT_EQ(CreateKeyAgreement(code, generator_, size, 0, 0, &a), 0);
    ASSERT_EQ(CreateKeyAgreement(code, generator_, size, 0, 0, &b), 0);
    EXPECT_EQ(a->GetAlgorithmCode(), code);
    EXPECT_EQ(a->GetKeyBits(), size);
    ASSERT_EQ(a->GeneratePrivateKey(), 0);
    ASSERT_EQ(b->GeneratePrivateKey(), 0);
    IKASPublicKey* pa = nullptr;
    IKASPublicKey* pb = nullptr;
    ASSERT_EQ(a->ComputePublicKey(&pa), 0);
    ASSERT_EQ(b->ComputePublicKey(&pb), 0);
    // A public key reports twice the requested size, 510 for 255 and 896 for 448, unlike the
    // private key checked above.
    EXPECT_EQ(pa->GetKeyBits(), 2 * size);
    ASSERT_EQ(a->Agree(pb), 0);
    ASSERT_EQ(b->Agree(pa), 0);
    uint8_t ka[56], kb[56], zero[56] = {};
    // The lengths go in as buffer capacity and come back as the secret's length; 56 bytes is
    // exactly enough for the larger curve.
    uint32_t la = sizeof ka, lb = sizeof kb;
    ASSERT_EQ(a->GetKeyMaterial(0, ka, &la), 0);
    ASSERT_EQ(b->GetKeyMaterial(0, kb, &lb), 0);
    EXPECT_EQ(la, size == 255 ? 32u : 56u);
    EXPECT_EQ(std::memcmp(ka, kb, la), 0);
    // Two all-zero secrets would also compare equal, so the match above proves an agreement only
    // together with this check.
    EXPECT_NE(std::memcmp(ka, zero, la), 0);
    pa->Release();
    pb->Release();
    a->Release();
    b->Release();
  }
}

}  // namespace
