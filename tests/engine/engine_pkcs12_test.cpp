// PKCS#12 with the national algorithms: PBES2 over GOST 28147 CFB with the
// PRF hmacWithDstu34311 (chosen by the cipher's control) and a GOST 34.311
// MAC, written by `openssl pkcs12 -export -engine velmar_engine` and read by
// `openssl pkcs12 -info` and PKCS12_parse; Kalyna-256 is refused by
// PKCS12_create with the engine's error; every cipher the engine offers as
// the PBES2 cipher of the command, a file that opens or a clear failure and
// no file; Kalyna-128 files read by Bouncy Castle; SHA MACs written while the
// engine serves the digests are the standard ones.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/engine/engine_cipher_calls.h"
#include "tests/engine/engine_evp.h"
#include "tests/support/bc_oracle.h"
#include "tests/support/file_contents.h"
#include "tests/support/oracle.h"

namespace {

using enginetest::Engine;
using enginetest::RunCommand;
using enginetest::TempPath;

constexpr const char* kPassword = "pass-1234";

// An EC key and a self-signed certificate made by the stock openssl command.
struct KeyAndCertificate {
  std::string key = TempPath("p12_key.pem"), certificate = TempPath("p12_cert.pem");
  bool made = false;
  KeyAndCertificate() {
    made = RunCommand("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + key +
                      " -out " + certificate + " -subj /CN=pkcs12-test -days 2")
               .status == 0;
  }
};

class EnginePkcs12 : public ::testing::Test {
 protected:
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    ASSERT_NE(Engine(), nullptr);
    ASSERT_TRUE(files_.made);
  }
  KeyAndCertificate files_;
};

TEST_F(EnginePkcs12, NationalPbePrfAndMacThroughTheCommand) {
  const std::string p12 = TempPath("national.p12");
  // OpenSSL names the GOST 28147 CFB object dstu28147-cfb.
  const auto written = RunCommand("openssl pkcs12 -export -engine velmar_engine -keypbe dstu28147-cfb -certpbe "
                                  "dstu28147-cfb -macalg dstu34311 -in " + files_.certificate + " -inkey " +
                                  files_.key + " -out " + p12 + " -passout pass:" + kPassword);
  ASSERT_EQ(written.status, 0) << written.output;

  const auto info = RunCommand("openssl pkcs12 -info -noout -engine velmar_engine -in " + p12 + " -passin pass:" +
                               kPassword);
  ASSERT_EQ(info.status, 0) << info.output;
  const std::string mac = std::string("MAC: ") + OBJ_nid2ln(OBJ_sn2nid("dstu34311"));
  EXPECT_NE(info.output.find(mac), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("PBES2, PBKDF2, dstu28147-cfb"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("hmacWithDstu34311"), std::string::npos) << info.output;
  const auto wrong = RunCommand("openssl pkcs12 -info -noout -engine velmar_engine -in " + p12 + " -passin pass:x");
  EXPECT_NE(wrong.status, 0);

  // In this process: the key and certificate come back.
  BIO* in = BIO_new_file(p12.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  PKCS12* parsed = d2i_PKCS12_bio(in, nullptr);
  BIO_free(in);
  ASSERT_NE(parsed, nullptr);
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  ASSERT_EQ(PKCS12_parse(parsed, kPassword, &key, &certificate, nullptr), 1);
  ASSERT_NE(key, nullptr);
  ASSERT_NE(certificate, nullptr);
  EXPECT_EQ(X509_check_private_key(certificate, key), 1);
  EVP_PKEY_free(key);
  X509_free(certificate);
  PKCS12_free(parsed);
}

TEST_F(EnginePkcs12, Kalyna256IsRefusedByPkcs12Create) {
  BIO* keyFile = BIO_new_file(files_.key.c_str(), "r");
  BIO* certFile = BIO_new_file(files_.certificate.c_str(), "r");
  EVP_PKEY* key = PEM_read_bio_PrivateKey(keyFile, nullptr, nullptr, nullptr);
  X509* certificate = PEM_read_bio_X509(certFile, nullptr, nullptr, nullptr);
  BIO_free(keyFile);
  BIO_free(certFile);
  ASSERT_TRUE(key != nullptr && certificate != nullptr);
  const int kalyna256 = OBJ_sn2nid("Dstu7624cbc_256");
  ASSERT_NE(kalyna256, NID_undef);
  ERR_clear_error();
  PKCS12* p12 = PKCS12_create(kPassword, "refused", key, certificate, nullptr, kalyna256, kalyna256, 0, 0, 0);
  EXPECT_EQ(p12, nullptr);
  bool found = false;
  for (unsigned long e; (e = ERR_get_error()) != 0;) {
    char text[256];
    ERR_error_string_n(e, text, sizeof text);
    found = found || std::string(text).find("cipher iv not set") != std::string::npos;
  }
  EXPECT_TRUE(found);
  PKCS12_free(p12);
  EVP_PKEY_free(key);
  X509_free(certificate);
}

// `openssl pkcs12 -export` with the engine and the cipher for keys and
// certificates; the file is removed first.
enginetest::CommandResult ExportWith(const KeyAndCertificate& files, const std::string& cipher,
                                     const std::string& p12) {
  std::remove(p12.c_str());
  return RunCommand("openssl pkcs12 -export -engine velmar_engine -keypbe " + cipher + " -certpbe " + cipher +
                    " -in " + files.certificate + " -inkey " + files.key + " -out " + p12 + " -passout pass:" +
                    kPassword);
}

bool FileExists(const std::string& path) { return std::ifstream(path).good(); }

// Each cipher the engine lists as PBES2 cipher: the Kalyna-128 records and
// GOST 28147 CFB and CTR write a file that opens with the key in it; the
// records that write no parameters (GOST 28147 ECB), cannot carry their IV
// (Kalyna-256/512 other than ECB, Strumok) or cannot pad (Kalyna-256/512
// ECB) fail with the engine's reason and leave no file.
TEST_F(EnginePkcs12, EveryEngineCipherAsPbeCipher) {
  const int* nids = nullptr;
  const int count = ENGINE_get_ciphers(Engine())(Engine(), nullptr, &nids, 0);
  ASSERT_EQ(count, 20);
  const std::string p12 = TempPath("pbe.p12");
  int written = 0;
  for (int i = 0; i < count; ++i) {
    const std::string name = OBJ_nid2sn(nids[i]);
    SCOPED_TRACE(name);
    const EVP_CIPHER* cipher = ENGINE_get_cipher(Engine(), nids[i]);
    ASSERT_NE(cipher, nullptr);
    const char* reason = nullptr;
    if ((EVP_CIPHER_flags(cipher) & EVP_CIPH_CUSTOM_IV) != 0)
      reason = "cipher iv not set";
    else if (nids[i] == EVP_CIPHER_nid(EVP_get_cipherbyname("Gost28147ecb")))
      reason = "cipher writes no parameters";
    else if (enginetest::TakesWholeBlocksOnly(cipher))
      reason = "cipher cannot pad";
    const auto result = ExportWith(files_, name, p12);
    if (reason != nullptr) {
      EXPECT_NE(result.status, 0) << result.output;
      EXPECT_FALSE(FileExists(p12));
      EXPECT_NE(result.output.find(reason), std::string::npos) << result.output;
      continue;
    }
    ASSERT_EQ(result.status, 0) << result.output;
    const auto info =
        RunCommand("openssl pkcs12 -info -nodes -engine velmar_engine -in " + p12 + " -passin pass:" + kPassword);
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("PBES2, PBKDF2, " + name), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("BEGIN PRIVATE KEY"), std::string::npos) << info.output;
    ++written;
  }
  EXPECT_EQ(written, 7);
}

// The Kalyna-128 CBC and CFB files, read with Bouncy Castle: the MAC holds
// and the key bag decrypts to the key that went in.
TEST_F(EnginePkcs12, KalynaFilesReadByBouncyCastle) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  const std::string der = TempPath("p12_key.der");
  ASSERT_EQ(RunCommand("openssl pkcs8 -topk8 -nocrypt -in " + files_.key + " -outform DER -out " + der).status, 0);
  const std::string expected = vytest::ToHex(vytest::FileBytes(der));
  std::vector<vytest::BcRequest> requests;
  for (const char* cipher : {"Dstu7624cbc_128", "Dstu7624cfb_128"}) {
    const std::string p12 = TempPath(std::string(cipher) + ".p12");
    const auto result = ExportWith(files_, cipher, p12);
    ASSERT_EQ(result.status, 0) << cipher << "\n" << result.output;
    const std::string password = kPassword;
    requests.push_back({"p12-key", true, 0, enginetest::Bytes(password.begin(), password.end()), {},
                        vytest::FileBytes(p12)});
  }
  requests.push_back(requests.front());
  requests.back().key = enginetest::AsciiBytes("wrong");
  const auto answers = vytest::RunBouncyCastle(requests);
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0], expected);
  EXPECT_EQ(answers[1], expected);
  EXPECT_EQ(answers[2].rfind("error", 0), 0u) << answers[2];
}

// A process whose configuration makes the engine the default for every
// digest writes SHA MACs that OpenSSL without the engine verifies: the MAC
// never took the record's block size, so no file needs another.
TEST_F(EnginePkcs12, ShaMacsWrittenUnderTheEngineAreStandard) {
  const std::string conf = TempPath("engine_default.cnf");
  std::ofstream(conf) << "openssl_conf = init\n[init]\nengines = engines\n[engines]\nvelmar_engine = velmar\n"
                         "[velmar]\ndynamic_path = " << enginetest::EnginePath()
                      << "\ndefault_algorithms = ALL\ninit = 1\n";
  for (const char* md : {"sha1", "sha256", "sha512", "sha3-256"}) {
    SCOPED_TRACE(md);
    const std::string p12 = TempPath(std::string("mac_") + md + ".p12");
    const auto written = RunCommand("OPENSSL_CONF=" + conf + " openssl pkcs12 -export -macalg " + md + " -in " +
                                    files_.certificate + " -inkey " + files_.key + " -out " + p12 +
                                    " -passout pass:" + kPassword);
    ASSERT_EQ(written.status, 0) << written.output;
    const auto stock = RunCommand("OPENSSL_CONF=/dev/null openssl pkcs12 -info -noout -in " + p12 +
                                  " -passin pass:" + kPassword);
    EXPECT_EQ(stock.status, 0) << stock.output;
    const auto ours = RunCommand("openssl pkcs12 -info -noout -engine velmar_engine -in " + p12 + " -passin pass:" +
                                 kPassword);
    EXPECT_EQ(ours.status, 0) << ours.output;
  }
}

}  // namespace
