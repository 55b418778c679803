// ECDSA and key generation on every curve row, with the engine's EC key
// method serving this process and the stock openssl command (another
// process, without the engine) on the other side: keys generated here pass
// `openssl pkey -check`, signatures made here verify there and signatures
// made there verify here. SHA-512 digests on P-256 (shortened to 32 bytes),
// P-521 (all 64 bytes) and sect163r2 (21 bytes, shifted by 5 bits), SHA-256
// elsewhere. Curves without a row run OpenSSL's own method.
#include "tests/engine/ec/ec_engine_fixture.h"
#include "tests/support/file_contents.h"

namespace enginetest {
namespace {

class EcEngineCli : public ::testing::TestWithParam<EcCurveCase> {
 protected:
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    ASSERT_NE(EcEngineProcess::Loaded(), nullptr);
  }
};

const EVP_MD* DigestFor(const std::string& curve) {
  return curve == "prime256v1" || curve == "secp521r1" || curve == "sect163r2" ? EVP_sha512() : EVP_sha256();
}

TEST_P(EcEngineCli, KeysAndSignaturesInteroperateWithStockOpenssl) {
  const EcCurveCase& c = GetParam();
  const std::string stem = TempPath(std::string("ec_cli_") + c.name);
  const std::string keyPath = stem + ".key", digestPath = stem + ".dgst";
  const std::string ourSignature = stem + ".ours.sig", stockSignature = stem + ".stock.sig";

  EcCountsDelta generating;
  EvpKey key = GenerateEcKey(c.name);
  ASSERT_NE(key, nullptr);
  const velmar::VelmarEcCounts generated = generating.Delta();
  EXPECT_EQ(generated.keygen, c.engineSigns ? 1u : 0u);
  EXPECT_EQ(generated.ownKeygen, c.engineSigns ? 0u : 1u);
  ASSERT_TRUE(WritePemKey(keyPath, key.get(), true));
  const CommandResult check = StockOpenssl("pkey -check -noout -in " + keyPath);
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_NE(check.output.find("Key is valid"), std::string::npos) << check.output;

  const Bytes digest = DigestOf(DigestFor(c.name), RandomBytes(100));
  WriteFile(digestPath, digest);

  // Signed here, verified by the stock command.
  EcCountsDelta signing;
  const Bytes signature = EvpSign(key.get(), digest);
  ASSERT_FALSE(signature.empty());
  EXPECT_EQ(signing.Delta().sign, c.engineSigns ? 1u : 0u);
  WriteFile(ourSignature, signature);
  const CommandResult verified =
      StockOpenssl("pkeyutl -verify -inkey " + keyPath + " -in " + digestPath + " -sigfile " + ourSignature);
  EXPECT_EQ(verified.status, 0) << verified.output;
  EXPECT_NE(verified.output.find("Signature Verified Successfully"), std::string::npos) << verified.output;

  // Signed by the stock command, verified here; a changed digest fails.
  const CommandResult signedThere =
      StockOpenssl("pkeyutl -sign -inkey " + keyPath + " -in " + digestPath + " -out " + stockSignature);
  ASSERT_EQ(signedThere.status, 0) << signedThere.output;
  EcCountsDelta verifying;
  const Bytes theirs = vytest::FileBytes(stockSignature);
  EXPECT_EQ(EvpVerify(key.get(), digest, theirs), 1);
  Bytes changed = digest;
  changed[0] ^= 0x80;
  EXPECT_EQ(EvpVerify(key.get(), changed, theirs), 0);
  const velmar::VelmarEcCounts verifiedHere = verifying.Delta();
  EXPECT_EQ(verifiedHere.verify, c.engineSigns ? 2u : 0u);
  EXPECT_EQ(verifiedHere.ownVerify, c.engineSigns ? 0u : 2u);
}

INSTANTIATE_TEST_SUITE_P(Curves, EcEngineCli, ::testing::ValuesIn(kEcCurveCases), PrintCurveCase);

}  // namespace
}  // namespace enginetest
