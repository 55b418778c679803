// DSTU 4145 keys on a token (the forwarding module keeps them, SoftHSM2
// cannot): pairs generated on the token and container keys written to it sign
// through the token ENGINE; `openssl req -verify` with our engine and Bouncy
// Castle accept what they sign; pkcs11-tool lists exactly the pair, and the
// private value is never readable. The byte order of the written private
// value follows the kind's byte-reversal flag.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

#include "core/engine_contract/velmar_engine_contract.h"
#include "core/keys/gen_params.h"
#include "core/keys/private_evp_key.h"
#include "core/oid/national_objects.h"
#include "core/records/record_base.h"
#include "p11/cryptoki/p11_key_ref.h"
#include "p11/cryptoki/p11_lib.h"
#include "tests/p11/support/request_oracles.h"
#include "tests/p11/support/token_fixture.h"

namespace {
namespace dstutoken {

// The private scalar of a DSTU 4145 key of our engine, null for a token key.
const BIGNUM* PrivateScalar(EVP_PKEY* key) {
  const auto* dstu = static_cast<const velmar_contract::DSTU_KEY*>(EVP_PKEY_get0(key));
  return dstu != nullptr && dstu->ec != nullptr ? EC_KEY_get0_private_key(dstu->ec) : nullptr;
}

using ValueOrder = void (*)(int);

class DstuToken : public vytest::SoftHsmToken {
 protected:
  void SetUp() override {
    vytest::SoftHsmToken::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_EQ(OpenToken(forwarded_, vytest::kForwardKind), 0u);
    void* module = dlopen(VY_P11_FORWARD, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    order_ = reinterpret_cast<ValueOrder>(dlsym(module, "fwd_dstu_big_endian_values"));
    ASSERT_NE(order_, nullptr);
    descriptor_ = forwarded_.module()->getDescriptor();
    ASSERT_NE(descriptor_, nullptr);
    savedFlags_ = descriptor_->flags;
  }
  void TearDown() override {
    if (order_ != nullptr) order_(0);
    if (descriptor_ != nullptr) descriptor_->flags = savedFlags_;
  }

  // What the token takes (big-endian values or not) and whether the kind reverses them.
  void Configure(bool tokenBigEndian, bool kindReverses) {
    order_(tokenBigEndian ? 1 : 0);
    descriptor_->flags =
        kindReverses ? (savedFlags_ | kP11DescReversedDstuKey) : (savedFlags_ & ~kP11DescReversedDstuKey);
  }

  std::vector<vytest::ToolObject> Listed() { return ToolObjects(VY_P11_FORWARD); }

  // The private value cannot be read: pkcs11-tool gets nothing for the private key's value.
  bool PrivateValueReadable(const std::string& idHex) {
    const std::string path = vytest::ProcessTempDir() + label_ + "-dstu.value";
    remove(path.c_str());
    int status = -1;
    Tool("--read-object --type privkey --id " + idHex + " -o " + path, &status, VY_P11_FORWARD);
    FILE* f = fopen(path.c_str(), "rb");
    long size = 0;
    if (f != nullptr) {
      fseek(f, 0, SEEK_END);
      size = ftell(f);
      fclose(f);
    }
    return status == 0 && size > 0;
  }

  TCP11Token forwarded_;
  ValueOrder order_ = nullptr;
  TCP11LibDescriptor* descriptor_ = nullptr;
  uint32_t savedFlags_ = 0;
};

// A pair made on the token: pkcs11-tool shows one VLMD pair under one CKA_ID,
// the private half never extractable; the request it signs passes
// `openssl req -verify` with our engine and Bouncy Castle's check.
TEST_F(DstuToken, GeneratedPairSignsRequestsThatOpensslAndBouncyCastleVerify) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  TVyX509GenParams params;
  ASSERT_TRUE(vytest::DstuTokenParams(params));
  TCPrivateEVPKey key;
  ASSERT_LT(forwarded_.generateKeys(&params, &key, false), 0xC0000000u);
  ASSERT_NE(key.get(), nullptr);
  EXPECT_EQ(EVP_PKEY_base_id(key.get()), vyNid(VyObj::Dstu4145le));
  EXPECT_EQ(PrivateScalar(key.get()), nullptr);
  EXPECT_TRUE(key.checkFlags(kRecordVolatile));
  TCP11PriveKey reference;
  ASSERT_TRUE(EVP_getP11Key(key.get(), reference));
  EXPECT_EQ(reference.mechanism, 0x80420031u);

  const auto objects = Listed();
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0].label, objects[1].label);
  EXPECT_EQ(objects[0].label.rfind("VLMD", 0), 0u) << objects[0].label;
  EXPECT_EQ(objects[0].id, objects[1].id);
  for (const auto& o : objects) {
    if (o.kind != "Private Key") continue;
    EXPECT_NE(o.access.find("never extractable"), std::string::npos) << o.access;
    EXPECT_FALSE(PrivateValueReadable(o.id));
  }
  // SoftHSM2 itself holds none of it.
  EXPECT_TRUE(ToolObjects().empty());

  const std::vector<uint8_t> request = vytest::SignedRequest(key.get(), key.get(), "DSTU token owner");
  ASSERT_FALSE(request.empty());
  const std::string verdict = vytest::OpensslRequestVerify(request, label_ + "-dstu-gen");
  EXPECT_NE(verdict.find("verify OK"), std::string::npos) << verdict;
  const auto answers = vytest::BouncyCastleVerifiesRequests({request});
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], "01");
}

struct OrderCase {
  const char* name;
  bool tokenBigEndian;  // the order the token takes the private value in
  bool kindReverses;    // the byte-reversal flag of the token kind
  bool signs;           // the token then signs with the container's key
};

// A container's key written to the token, loaded back and signing there.
// Where the flag matches the token's order the signatures verify under the
// container's own public key (Bouncy Castle); where it does not, the token
// holds another scalar and they fail.
TEST_F(DstuToken, ContainerKeyStoredLoadedAndSigningByTheFlag) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  const OrderCase cases[] = {{"little-endian token, no flag", false, false, true},
                             {"big-endian token, byte-reversal flag", true, true, true},
                             {"big-endian token, no flag", true, false, false},
                             {"little-endian token, byte-reversal flag", false, true, false}};
  std::vector<std::vector<uint8_t>> requests;
  std::vector<std::string> expected;  // Bouncy Castle's answer for each request
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    Configure(c.tokenBigEndian, c.kindReverses);
    EVP_PKEY* made = vytest::NewDstuKey();
    ASSERT_NE(made, nullptr);
    EVP_PKEY* original = made;  // the container's key, kept for checking
    EVP_PKEY_up_ref(original);
    TCPrivateEVPKey key(made, false);
    ASSERT_NE(PrivateScalar(key.get()), nullptr);
    ASSERT_EQ(forwarded_.storePrivateKey(&key), 0u);
    EXPECT_TRUE(key.checkFlags(kRecordVolatile));
    // The key's private value is now the reference to the token object.
    TCP11PriveKey reference;
    EXPECT_TRUE(EVP_getP11Key(key.get(), reference));

    const auto objects = Listed();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].id, objects[1].id);
    EXPECT_EQ(objects[0].label.rfind("VLM", 0), 0u);
    for (const auto& o : objects) {
      if (o.kind != "Private Key") continue;
      EXPECT_EQ(o.access.rfind("sensitive", 0), 0u) << o.access;
      EXPECT_EQ(o.access.find(", extractable"), std::string::npos) << o.access;
      EXPECT_FALSE(PrivateValueReadable(o.id));
    }

    TCP11BinAttr id(CKA_ID, key.keyID().buffPtr(), static_cast<CK_ULONG>(key.keyID().getSize()));
    int result = -1;
    std::unique_ptr<TCPrivateEVPKey> loaded(forwarded_.loadPrivateKey(forwarded_.findPrivateKey(id), result));
    ASSERT_TRUE(loaded) << std::hex << result;
    EXPECT_EQ(PrivateScalar(loaded->get()), nullptr);
    EXPECT_EQ(EVP_PKEY_eq(loaded->get(), original), 1);
    // The request names the container's own public key and is signed on the
    // token. A token that read another scalar signs with it, or refuses it
    // when it is no valid key of the curve.
    const std::vector<uint8_t> request = vytest::SignedRequest(original, loaded->get(), "DSTU container owner");
    EVP_PKEY_free(original);
    if (c.signs) {
      EXPECT_FALSE(request.empty());
    }
    if (!request.empty()) {
      const std::string verdict = vytest::OpensslRequestVerify(request, label_ + "-dstu-store");
      EXPECT_EQ(verdict.find("verify OK") != std::string::npos, c.signs) << verdict;
      requests.push_back(request);
      expected.push_back(c.signs ? "01" : "00");
    }

    bool privateReached = false;
    ASN1_OCTET_STRING* idString = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(idString, key.keyID().buffPtr(), key.keyID().getSize());
    EXPECT_EQ(forwarded_.deleteKeyPair(idString, privateReached), 0u);
    ASN1_OCTET_STRING_free(idString);
    EXPECT_TRUE(Listed().empty());
  }
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(vytest::BouncyCastleVerifiesRequests(requests), expected);
}

// The token's own verification of its DSTU 4145 signatures.
TEST_F(DstuToken, TokenVerifiesWhatItSigned) {
  TVyX509GenParams params;
  ASSERT_TRUE(vytest::DstuTokenParams(params));
  TCPrivateEVPKey key;
  ASSERT_LT(forwarded_.generateKeys(&params, &key, false), 0xC0000000u);
  TCP11PriveKey reference;
  ASSERT_TRUE(EVP_getP11Key(key.get(), reference));
  std::vector<uint8_t> hash(32, 0x5A), signature(1024);
  unsigned length = static_cast<unsigned>(signature.size());
  ASSERT_EQ(forwarded_.signHesh(&reference, hash.data(), static_cast<unsigned>(hash.size()), signature.data(), length),
            0u);
  signature.resize(length);
  EXPECT_EQ(signature.size(), 2u * 32u);  // r and s in the 256-bit order's 32 bytes each
  TCP11BinAttr id(CKA_ID, key.keyID().buffPtr(), static_cast<CK_ULONG>(key.keyID().getSize()));
  const CK_OBJECT_HANDLE publicKey = forwarded_.findPublicKey(forwarded_.findPrivateKey(id));
  ASSERT_NE(publicKey, 0u);
  EXPECT_EQ(forwarded_.verifyHesh(publicKey, hash.data(), static_cast<unsigned>(hash.size()), signature.data(),
                                  static_cast<unsigned>(signature.size())),
            0u);
  signature[5] ^= 1;
  EXPECT_EQ(forwarded_.verifyHesh(publicKey, hash.data(), static_cast<unsigned>(hash.size()), signature.data(),
                                  static_cast<unsigned>(signature.size())),
            0xC0C000C0u);
}

}  // namespace dstutoken
}  // namespace
