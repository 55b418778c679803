// The openssl command with the engine: DSTU 4145 keys on every named curve
// and on explicit values, requests and self-signed certificates in both
// signature forms and with the DSTU 7564 signature identifiers, which Bouncy
// Castle verifies; a certificate Bouncy Castle made verifies here.
#include <openssl/pem.h>

#include "tests/engine/dstu4145/dstu_keys.h"
#include "tests/support/file_contents.h"

namespace {

using namespace dstutest;
using enginetest::RunCommand;
using enginetest::TempPath;

// The blank at each end lets the string sit between a subcommand and its first option: "genpkey" +
// kEngine + "-algorithm" reads as "genpkey -engine velmar_engine -algorithm".
const std::string kEngine = " -engine velmar_engine ";

class DstuCli : public ::testing::Test {
 protected:
  // The engine is needed in this process as well as in the command, because the tests below also
  // read and write keys through the library directly.
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    ASSERT_NE(Engine(), nullptr);
  }

  // Uses EXPECT because an ASSERT cannot return from a function with a result: a failed command is
  // recorded with its output and the test goes on. A command that is meant to fail has to go
  // through RunCommand instead.
  static std::string Run(const std::string& command) {
    const auto result = RunCommand("openssl " + command);
    EXPECT_EQ(result.status, 0) << command << "\n" << result.output;
    return result.output;
  }
  // The kind is the openssl subcommand that reads this sort of file: pkey, req or x509. The DER is
  // left beside the input under the added suffix ".der".
  static Bytes DerOfPem(const std::string& path, const char* kind) {
    const std::string der = path + ".der";
    Run(std::string(kind) + kEngine + "-in " + path + " -outform DER -out " + der);
    return vytest::FileBytes(der);
  }
};

TEST_F(DstuCli, GenpkeyOnEveryNamedCurve) {
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(kCurves[i]);
    const std::string key = TempPath(std::string(kCurves[i]) + ".key");
    Run("genpkey" + kEngine + "-algorithm dstu4145le -pkeyopt curve:" + kCurves[i] + " -out " + key);
    const std::string text = Run("pkey" + kEngine + "-in " + key + " -noout -text_pub");
    // The text names the curve by its table index, so index 6 has to print uacurve6.
    EXPECT_NE(text.find("ASN1 OID: uacurve" + std::to_string(i)), std::string::npos) << text;
    // The key read back is the key written.
    Bytes der = DerOfPem(key, "pkey");
    Pkey read = FromDer(der, true);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(EVP_PKEY_get_bits(read.get()), kDegrees[i]);
  }
}

// Requests and self-signed certificates by openssl req, verified by openssl
// verify and by Bouncy Castle; an explicit-curve key among them.
TEST_F(DstuCli, RequestsAndCertificatesBouncyCastleVerifies) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  ASSERT_EQ(BcCurves().size(), 10u);
  const std::string named = TempPath("req257.key"), explicitKey = TempPath("req163x.key");
  Run("genpkey" + kEngine + "-algorithm dstu4145le -pkeyopt curve:uacurve257 -out " + named);
  {
    const BcCurve& c = BcCurves()[0];
    // The 0 is the curve index. The answer is the base point in compressed form as hex, which is
    // how CustomParamsDer takes it.
    const auto g = vytest::RunBouncyCastleLines({"dstu-point-encode 0 " + c.gx + " " + c.gy});
    ASSERT_EQ(g.size(), 1u);
    Pkey key = KeyWithParams(CustomParamsDer(c, vytest::Hex(g[0]), true));
    ASSERT_NE(key, nullptr);
    BIO* out = BIO_new_file(explicitKey.c_str(), "w");
    ASSERT_EQ(PEM_write_bio_PrivateKey(out, key.get(), nullptr, nullptr, 0, nullptr, nullptr), 1);
    // Freeing the BIO flushes and closes the file, which must happen before a req command reads
    // the key from it.
    BIO_free(out);
  }
  struct Case {
    // The options are appended straight after the key's path, so each non-empty value begins with
    // a blank.
    std::string key, options, what;
  } cases[] = {
      {named, "", "DER form"},
      {named, " -sigopt plain_on:1", "bare form"},
      {named, " -Dstu7564_256", "DSTU 7564-256"},
      {named, " -Dstu7564_512 -sigopt plain_on:1", "DSTU 7564-512, bare form"},
      {explicitKey, "", "explicit curve"},
  };
  // The two lists grow in step, two entries for each case, so whats[i] names the input of
  // answers[i]. The five cases make ten lines, and Bouncy Castle answers them in a single run.
  std::vector<std::string> lines;
  std::vector<std::string> whats;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string base = TempPath("dstu_req" + std::to_string(n++));
    Run("req" + kEngine + "-new -key " + c.key + c.options + " -subj /CN=DSTU -out " + base + ".csr");
    Run("req" + kEngine + "-x509 -days 30 -key " + c.key + c.options + " -subj /CN=DSTU -out " + base + ".crt");
    // Checks the request's signature with the public key inside the request.
    Run("req" + kEngine + "-verify -noout -in " + base + ".csr");
    // The certificate is its own trust anchor here. Without -check_ss_sig OpenSSL does not check
    // the signature of a self-signed anchor, and the command would prove nothing about it.
    const std::string verified = Run("verify" + kEngine + "-check_ss_sig -CAfile " + base + ".crt " + base + ".crt");
    EXPECT_NE(verified.find("OK"), std::string::npos) << verified;
    lines.push_back("dstu-signed-verify " + vytest::ToHex(DerOfPem(base + ".csr", "req")));
    lines.push_back("dstu-signed-verify " + vytest::ToHex(DerOfPem(base + ".crt", "x509")));
    whats.push_back(c.what + " request");
    whats.push_back(c.what + " certificate");
  }
  const auto answers = vytest::RunBouncyCastleLines(lines);
  ASSERT_EQ(answers.size(), lines.size());
  for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], "01") << whats[i];
  // A certificate with a changed signature byte is refused.
  char& digit = lines.back()[lines.back().size() - 9];
  // The digit is the ninth from the end of the hex text, so it is the low half of the fifth byte
  // from the end, inside the signature that closes a certificate. Choosing between 0 and 1 makes
  // sure the value changes. It is a reference into lines.back(), so the line sent next carries the
  // change.
  digit = digit == '0' ? '1' : '0';
  EXPECT_EQ(vytest::RunBouncyCastleLines({lines.back()}), std::vector<std::string>{"00"});
}

TEST_F(DstuCli, BouncyCastleCertificatesVerifyHere) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  const auto answers = vytest::RunBouncyCastleLines({"dstu-cert-make 6", "dstu-cert-make 0"});
  ASSERT_EQ(answers.size(), 2u);
  for (size_t i = 0; i < answers.size(); ++i) {
    const std::string der = TempPath("bc" + std::to_string(i) + ".der"), pem = TempPath("bc" + std::to_string(i) + ".pem");
    enginetest::WriteFile(der, vytest::Hex(answers[i]));
    // Converted to PEM because -CAfile reads PEM.
    Run("x509" + kEngine + "-inform DER -in " + der + " -out " + pem);
    const std::string verified = Run("verify" + kEngine + "-check_ss_sig -CAfile " + pem + " " + pem);
    EXPECT_NE(verified.find("OK"), std::string::npos) << verified;
    // A changed signature fails.
    Bytes broken = vytest::Hex(answers[i]);
    // One flipped bit inside the signature value leaves the DER lengths intact, so x509 still
    // converts the file and only the signature check can refuse it.
    broken[broken.size() - 5] ^= 0x40;
    enginetest::WriteFile(der, broken);
    Run("x509" + kEngine + "-inform DER -in " + der + " -out " + pem);
    // Called without Run, which would record the wanted failure as an error.
    const auto refused = RunCommand("openssl verify" + kEngine + "-check_ss_sig -CAfile " + pem + " " + pem);
    EXPECT_NE(refused.status, 0) << refused.output;
  }
}

// A certificate Bouncy Castle made on uacurve0 whose r and s both have fewer
// bytes than the order: its signature's OCTET STRING (40 bytes of content)
// has in all the 42 bytes of a bare signature on this curve.
const char kShortSignatureCertificate[] =
    "3081FC3081BDA003020102020101300D060B2A8624020101010103010130223120301E06035504030C17426F756E63792043"
    "6173746C6520445354552034313435301E170D3236313231353134333531365A170D3237303131343135333531365A302231"
    "20301E06035504030C17426F756E637920436173746C6520445354552034313435303C3020060D2A86240201010101030101"
    "0101300F060D2A862402010101010301010200031800041505FAB3359B3E03199297C51EAFD35E2FC4EA8CBA61300D060B2A"
    "86240201010101030101032B000428672851723D4FC8D0BCEDFB6DD55FD76A1C57EF62BC20ABDF9CFEB31101281ADF366461"
    "2CF26B0E51";

TEST_F(DstuCli, ShortBouncyCastleSignatureVerifiesHere) {
  const std::string der = TempPath("bcshort.der"), pem = TempPath("bcshort.pem");
  Bytes cert = vytest::Hex(kShortSignatureCertificate);
  enginetest::WriteFile(der, cert);
  Run("x509" + kEngine + "-inform DER -in " + der + " -out " + pem);
  // The 43 bytes are one byte for the count of unused bits, two for the OCTET STRING's tag and
  // length, and 40 of content. A bare signature would give the same 1 + 42, so the length alone
  // cannot tell the two forms apart.
  EXPECT_NE(Run("asn1parse -inform DER -in " + der).find("l=  43 prim: BIT STRING"), std::string::npos);
  // The certificate is a constant with a fixed validity period, so -no_check_time keeps the result
  // independent of the day the test runs.
  const std::string verified = Run("verify" + kEngine + "-no_check_time -check_ss_sig -CAfile " + pem + " " + pem);
  EXPECT_NE(verified.find("OK"), std::string::npos) << verified;
  // A changed signature byte is refused.
  cert[cert.size() - 5] ^= 0x40;
  enginetest::WriteFile(der, cert);
  Run("x509" + kEngine + "-inform DER -in " + der + " -out " + pem);
  const auto refused = RunCommand("openssl verify" + kEngine + "-no_check_time -check_ss_sig -CAfile " + pem + " " + pem);
  EXPECT_NE(refused.status, 0) << refused.output;
}

}  // namespace
