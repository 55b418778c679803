// The RSA signature primitives against outside implementations: IFSP-RSA1
// against `openssl pkeyutl -sign` without padding; IFSP/IFVP-RSA2 on X9.31
// representatives against OpenSSL's X9.31 padding and Bouncy Castle's
// X931Signer, both ways; a signer made from common parameters against
// OpenSSL's PKCS #1 v1.5 verification.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <string>
#include <vector>

#include "cryptolib/front/asym_dispatch.h"
#include "tests/cryptolib/rsa/rsa_signer_util.h"
#include "tests/support/file_contents.h"
#include "tests/support/hex.h"
#include "tests/support/oracle.h"
#include "tests/support/test_seed.h"

namespace cryptolib::test {
namespace {

constexpr int kOracleSizes[] = {1024, 2048};
constexpr int kMessages = 4;
// The X9.31 hash identifier of SHA-256, the byte before the trailer 0xCC.
constexpr uint8_t kX931Sha256 = 0x34;

// Drawn from the test run's generator, so the content differs from call to call while the length
// is the caller's.
Bytes RandomBytes(size_t n) {
  Bytes out(n);
  for (auto& b : out) b = static_cast<uint8_t>(vytest::NextRandom());
  return out;
}

// EVP_PKEY_get1_RSA takes a reference of its own, so the EVP_PKEY can be freed here while the RSA
// lives on. A missing or unreadable key file gives null, which the caller has to check.
std::unique_ptr<RSA, decltype(&RSA_free)> ReadRsa(const OracleKey& key) {
  FILE* f = fopen(key.pemPath.c_str(), "r");
  EVP_PKEY* pkey = f ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : nullptr;
  if (f) fclose(f);
  RSA* rsa = pkey ? EVP_PKEY_get1_RSA(pkey) : nullptr;
  EVP_PKEY_free(pkey);
  return {rsa, &RSA_free};
}

// The hash and its X9.31 identifier, as OpenSSL's and Bouncy Castle's
// signers pad them.
Bytes X931Payload(const Bytes& message) {
  // SHA-256 fills the first 32 bytes and the identifier takes the 33rd.
  Bytes payload(SHA256_DIGEST_LENGTH + 1);
  SHA256(message.data(), message.size(), payload.data());
  payload.back() = kX931Sha256;
  return payload;
}

class IFSignerOracle : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { VY_NEED_ORACLE(vytest::Oracle::kOpensslCli); }
  SeededRng rng_;
};

// pkeyutl signs at most 64 bytes: the 512-bit key signs through -sign, the
// larger ones through -decrypt, the same private operation without padding.
TEST_F(IFSignerOracle, Rsa1EqualsPkeyutlWithoutPadding) {
  // This test is a TEST_F and has no parameter, so it walks through the sizes itself, 512
  // included.
  for (int bits : {512, 1024, 2048}) {
    SCOPED_TRACE(bits);
    const OracleKey& key = GenpkeyKey(bits);
    const size_t k = key.bits / 8;
    SignerPtr signer = SignerWithKey(kRSA1Code, &rng_, key);
    VerifierPtr verifier = VerifierOf(*signer);
    const std::string in = ScratchDir() + "/f.bin";
    const std::string out = ScratchDir() + "/s.bin";
    const std::string operation = k <= 64 ? "-sign" : "-decrypt";
    for (int i = 0; i < kMessages; ++i) {
      Bytes fBe = RandomBytes(k);
      fBe[0] &= 0x7F;  // below n, whose top bit is set
      WriteFile(in, fBe);
      int status = 0;
      RunCapture("openssl pkeyutl " + operation + " -inkey " + key.pemPath + " -pkeyopt rsa_padding_mode:none -in " +
                     in + " -out " + out + " 2>/dev/null",
                 &status);
      ASSERT_EQ(status, 0) << operation;
      const Bytes theirs = vytest::FileBytes(out);
      // Only f is reversed: SignLe takes the representative little-endian, while its signature is
      // big-endian and compares directly with pkeyutl's file.
      EXPECT_EQ(SignLe(*signer, Reversed(fBe)), theirs);
      EXPECT_EQ(VerifyLe(*verifier, Reversed(fBe), theirs), kOk);
    }
  }
}

TEST_P(IFSignerOracle, Rsa2EqualsOpensslAndBouncyCastleX931) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  const OracleKey& key = GenpkeyKey(GetParam());
  const size_t k = key.bits / 8;
  auto rsa = ReadRsa(key);
  ASSERT_NE(rsa, nullptr);
  SignerPtr signer = SignerWithKey(kRSA2Code, &rng_, key);
  VerifierPtr verifier = VerifierOf(*signer);
  const std::string n = vytest::BnHex(key["n"]), e = vytest::BnHex(key["e"]), d = vytest::BnHex(key["d"]);

  std::vector<Bytes> messages, blocks, ours, openssl;
  std::vector<std::string> requests;
  for (int i = 0; i < kMessages; ++i) {
    // The lengths are 1, 38, 75 and 112 bytes, so the hash input runs from less than one SHA-256
    // block to more than one.
    const Bytes message = RandomBytes(1 + i * 37);
    const Bytes payload = X931Payload(message);
    Bytes block(k);
    // The library signs a ready representative and pads nothing, so the test builds the X9.31
    // block itself; RSA_private_encrypt below pads the same payload on its own.
    ASSERT_EQ(RSA_padding_add_X931(block.data(), static_cast<int>(k), payload.data(), static_cast<int>(payload.size())), 1);
    // The low byte 0xCC is 12 modulo 16, the residue RSA2 asks of a representative.
    ASSERT_EQ(block.back(), 0xCC);
    Bytes theirs(k);
    ASSERT_EQ(RSA_private_encrypt(static_cast<int>(payload.size()), payload.data(), theirs.data(), rsa.get(),
                                  RSA_X931_PADDING),
              static_cast<int>(k));
    const Bytes mine = SignLe(*signer, Reversed(block));
    // With X9.31 padding OpenSSL answers the smaller of t and n - t, as RSA2 does, so the two
    // signatures can be compared byte for byte.
    EXPECT_EQ(mine, theirs) << "message " << i;
    EXPECT_EQ(VerifyLe(*verifier, Reversed(block), theirs), kOk);
    // OpenSSL's X9.31 verification opens ours to the same payload.
    Bytes opened(k);
    // The call returns the payload length, 33, not the block length; opened has room for k bytes
    // and is cut to the payload before the comparison.
    EXPECT_EQ(RSA_public_decrypt(static_cast<int>(k), mine.data(), opened.data(), rsa.get(), RSA_X931_PADDING),
              static_cast<int>(payload.size()));
    opened.resize(payload.size());
    EXPECT_EQ(opened, payload);
    // Two requests go in per message, so the answers for message i sit at 2 * i (signature) and 2
    // * i + 1 (verdict). This order has to match the loop that reads them.
    requests.push_back("x931-sign " + n + " " + d + " " + vytest::BcField(message));
    requests.push_back("x931-verify " + n + " " + e + " " + vytest::BcField(message) + " " + vytest::BcField(mine));
    messages.push_back(message);
    blocks.push_back(block);
    ours.push_back(mine);
  }
  // All requests go to Bouncy Castle in one call, after the OpenSSL loop; messages, blocks and
  // signatures are kept in vectors until then.
  const std::vector<std::string> answers = vytest::RunBouncyCastleLines(requests);
  ASSERT_EQ(answers.size(), requests.size());
  for (int i = 0; i < kMessages; ++i) {
    const Bytes bc = vytest::Hex(answers[2 * i]);
    EXPECT_EQ(bc, ours[i]) << "message " << i;
    // The other direction: the library's verifier takes Bouncy Castle's signature over the same
    // block.
    EXPECT_EQ(VerifyLe(*verifier, Reversed(blocks[i]), bc), kOk);
    EXPECT_EQ(answers[2 * i + 1], "01") << "Bouncy Castle verifies ours, message " << i;
  }
}

// A signer from common parameters signs a PKCS #1 v1.5 block that OpenSSL
// verifies as an RSA signature over SHA-256.
TEST_P(IFSignerOracle, SignerFromCommonParametersVerifiesWithOpenssl) {
  const OracleKey& key = GenpkeyKey(GetParam());
  const size_t k = key.bits / 8;
  ICommonSystemParams* params = nullptr;
  // The size asked for is 24 bits below the key's, 1000 for 1024 and 2024 for 2048, so loading the
  // key works only if the factory rounds the size up.
  ASSERT_EQ(CreateCommonSystemParams(0x04110021, static_cast<uint32_t>(key.bits) - 24, &params), kOk);
  params->SetMode(2);
  IDSPrivateKey* raw = nullptr;
  ASSERT_EQ(CreateSignatureFromCommon(kRSA1Code, &rng_, params, &raw), kOk);
  // The test gives up its reference before the signer loads a key or signs, so it is not what
  // keeps the parameters alive for the signer.
  params->Release();
  SignerPtr signer(raw);
  const Bytes full = FullKeyBlob(key);
  ASSERT_EQ(signer->SetPrivateKey(full.data(), static_cast<uint32_t>(full.size()), 1, 1), kOk);

  static const uint8_t kSha256Info[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                        0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
  const Bytes message = RandomBytes(100);
  // The 19 prefix bytes are followed by the 32 of the hash, 51 in all, which are then padded to k.
  Bytes info(kSha256Info, kSha256Info + sizeof kSha256Info);
  info.resize(info.size() + SHA256_DIGEST_LENGTH);
  SHA256(message.data(), message.size(), info.data() + sizeof kSha256Info);
  Bytes block(k);
  // Type 1 padding needs 11 bytes beside the content, 62 here, which fits in the 128 of the
  // smallest size. Its leading zero byte keeps the block below n.
  ASSERT_EQ(RSA_padding_add_PKCS1_type_1(block.data(), static_cast<int>(k), info.data(), static_cast<int>(info.size())), 1);
  const Bytes signature = SignLe(*signer, Reversed(block));

  FILE* f = fopen(key.pemPath.c_str(), "r");
  EVP_PKEY* pkey = f ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : nullptr;
  if (f) fclose(f);
  ASSERT_NE(pkey, nullptr);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // PKCS #1 v1.5 is the default padding of an RSA key here, so no padding is set on the context.
  ASSERT_EQ(EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, pkey), 1);
  // OpenSSL hashes the message itself, so a wrong prefix, digest or padding in the block would
  // show as a failed verification.
  EXPECT_EQ(EVP_DigestVerify(ctx, signature.data(), signature.size(), message.data(), message.size()), 1);
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(pkey);
}

// The sizes reach the TEST_P cases only; the pkeyutl test has its own list.
INSTANTIATE_TEST_SUITE_P(Sizes, IFSignerOracle, ::testing::ValuesIn(kOracleSizes));

}  // namespace
}  // namespace cryptolib::test
