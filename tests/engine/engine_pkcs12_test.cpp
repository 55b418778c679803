// PKCS#12 with the national algorithms: PBES2 over GOST 28147 CFB with the
// PRF hmacWithDstu34311 (chosen by the cipher's control) and a GOST 34.311
// MAC, written by `openssl pkcs12 -export -engine velmar_engine` and read by
// `openssl pkcs12 -info` and PKCS12_parse; Kalyna-256 is refused by
// PKCS12_create with the engine's error.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <string>

#include "tests/engine/engine_evp.h"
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

}  // namespace
