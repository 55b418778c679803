// Signed messages that other tools write, read as they mean them: CMS
// messages of `openssl cms -sign` (RSA PKCS#1 v1.5, RSA-PSS under several
// parameters, ECDSA) and of Bouncy Castle's signatures, attached and
// detached, checked through the PKCS#7 object and through the flat API's
// check of an imported signer. A valid signature verifies, a changed content
// does not, and a detached message is answered as a message without content.
#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "api/flatapi/VyX509API.h"
#include "core/common/result_codes.h"
#include "core/nskz/nskz_pk7_lib.h"
#include "core/nskz/nskz_pkcs7.h"
#include "core/pkcs7/pkcs7_message.h"
#include "core/keys/test_util.h"
#include "core/support/openssl_pki.h"
#include "core/x509/x509_cert.h"
#include "tests/support/bc_oracle.h"
#include "tests/support/file_contents.h"
#include "tests/support/oracle.h"
#include "tests/support/vector_file.h"

namespace {

std::string fileHex(const std::string& file) {
  const std::vector<unsigned char> bytes = vytest::FileBytes(file);
  return vytest::BcField(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void writeHexFile(const std::string& file, const std::string& hex) {
  const std::vector<uint8_t> bytes = vytest::Hex(hex);
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// One RSA signer whose own certificate carries an RSA-PSS signature of its
// CA, and one self-signed P-256 signer.
class SignedMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    EXPECT_LT(VyX_Initalize(), 0xC0000000u);
    pki_ = std::make_unique<pkitest::TestPki>("rsa");
    pki_->root("ca", "/CN=Message CA");
    pki_->issue("rsa", "ca", "/CN=RSA Signer", pkitest::kLeafExts);
    ASSERT_TRUE(pki_->ok("openssl x509 -req -in " + pki_->path("rsa.csr") + " -CA " + pki_->pem("ca") + " -CAkey " +
                         pki_->key("ca") + " -set_serial 77 -days 30 -sha256 -sigopt rsa_padding_mode:pss" +
                         " -sigopt rsa_pss_saltlen:32 -extfile " + pki_->path("rsa.cnf") + " -extensions ext -out " +
                         pki_->pem("rsa")));
    ASSERT_TRUE(pki_->ok("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " +
                         pki_->key("ec") + " -subj /CN=EC-Signer -days 30 -out " + pki_->pem("ec")));
    for (const char* name : {"ca", "rsa", "ec"}) {
      ASSERT_TRUE(pki_->ok(std::string("openssl x509 -in ") + pki_->pem(name) + " -outform DER -out " +
                           pki_->der(name)));
      certs_.emplace_back(std::make_unique<TVyX509>(TCString(pki_->pem(name))));
    }
    // The content is a DER object, as the envelopes of the flat API carry
    // (requests and other structures): the CA's certificate.
    ASSERT_TRUE(pki_->ok("cp " + pki_->der("ca") + " " + pki_->path("content.bin")));
    ASSERT_EQ(VyX_CreateCnt(&cnt_, 0), 0u);
  }
  void TearDown() override {
    if (cnt_ != 0) VyX_DestroyCnt(cnt_);
  }
  TVyX509* cert(const std::string& name) { return certs_[name == "ca" ? 0 : name == "rsa" ? 1 : 2].get(); }

  // What the message answers, through both paths; attached messages also
  // with a changed content byte.
  void check(const std::string& what, const std::string& file, const std::string& signer, bool attached) {
    SCOPED_TRACE(what);
    TVyXPkcs7 message{TCString(file)};
    ASSERT_TRUE(message.isTypeOf(NID_pkcs7_signed));
    EXPECT_EQ(message.x509verify(cert(signer)), attached ? 0u : vyrc::kContainerEmpty);

    // The flat API checks the signer once it is taken into an envelope.
    TVyXNPkcs7 envelope;
    EXPECT_EQ(envelope.importP7(message, true), attached ? 0u : vyrc::kContainerEmpty);
    if (!attached) {
      // The signature is valid all the same: openssl checks it with the content given.
      EXPECT_TRUE(pki_->ok("openssl cms -verify -binary -inform DER -noverify -in " + file + " -content " +
                           pki_->path("content.bin") + " -out /dev/null"));
      return;
    }
    EXPECT_EQ(VyX_VerifyOSSL_P7(cnt_, envelope.get(false), cert(signer)->getCert()), 0u);
    ASN1_STRING* imported = getNSKZData(envelope.get(false));
    ASSERT_NE(imported, nullptr);
    ASN1_STRING_data(imported)[ASN1_STRING_length(imported) - 1] ^= 1;
    EXPECT_EQ(VyX_VerifyOSSL_P7(cnt_, envelope.get(false), cert(signer)->getCert()), vyrc::kSignatureInvalid);

    ASN1_OCTET_STRING* content = message.getOctetString();
    ASSERT_NE(content, nullptr);
    ASN1_STRING_data(content)[0] ^= 1;
    EXPECT_EQ(message.x509verify(cert(signer)), vyrc::kSignatureInvalid);
  }

  std::unique_ptr<pkitest::TestPki> pki_;
  std::vector<std::unique_ptr<TVyX509>> certs_;
  HVyXCnt cnt_ = 0;
};

TEST_F(SignedMessages, WrittenByOpensslCms) {
  struct Case {
    const char* what;
    const char* signer;
    const char* args;
  } cases[] = {
      {"RSA PKCS#1 v1.5", "rsa", "-md sha256"},
      {"RSA-PSS", "rsa", "-md sha256 -keyopt rsa_padding_mode:pss"},
      {"RSA-PSS SHA-384, salt 20", "rsa", "-md sha384 -keyopt rsa_padding_mode:pss -keyopt rsa_pss_saltlen:20"},
      {"RSA-PSS, MGF1 over SHA-512", "rsa", "-md sha256 -keyopt rsa_padding_mode:pss -keyopt rsa_mgf1_md:sha512"},
      {"RSA-PSS without signed attributes", "rsa", "-md sha256 -keyopt rsa_padding_mode:pss -noattr"},
      {"ECDSA", "ec", "-md sha256"},
  };
  for (const Case& c : cases) {
    for (bool attached : {true, false}) {
      const std::string file = pki_->path("cms.p7s");
      ASSERT_TRUE(pki_->ok(std::string("openssl cms -sign -binary -outform DER ") + (attached ? "-nodetach " : "") +
                           "-in " + pki_->path("content.bin") + " -signer " + pki_->pem(c.signer) + " -inkey " +
                           pki_->key(c.signer) + " " + c.args + " -out " + file));
      check(std::string(c.what) + (attached ? ", attached" : ", detached"), file, c.signer, attached);
    }
  }
  // The RSA signer's certificate itself carries a PSS signature.
  EXPECT_EQ(cert("rsa")->x509verify(cert("ca")), 0u);
  EXPECT_EQ(VyX_VerifyOSSL_X509(cnt_, cert("rsa")->getCert(), cert("ca")->getCert()), 0u);
}

TEST_F(SignedMessages, WrittenByBouncyCastle) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  struct Case {
    const char* algorithm;
    const char* signer;
  } cases[] = {{"SHA256withRSA", "rsa"}, {"SHA256withRSAandMGF1", "rsa"}, {"SHA256withECDSA", "ec"}};
  std::vector<std::string> lines;
  for (const Case& c : cases) {
    ASSERT_TRUE(pki_->ok("openssl pkcs8 -topk8 -nocrypt -outform DER -in " + pki_->key(c.signer) + " -out " +
                         pki_->path(std::string(c.signer) + ".p8")));
    for (const char* form : {"attached", "detached"})
      lines.push_back(std::string("cms-sign ") + c.algorithm + " " + form + " " +
                      fileHex(pki_->path(std::string(c.signer) + ".p8")) + " " + fileHex(pki_->der(c.signer)) + " " +
                      fileHex(pki_->path("content.bin")));
  }
  const std::vector<std::string> answers = vytest::RunBouncyCastleLines(lines);
  ASSERT_EQ(answers.size(), lines.size());
  for (size_t i = 0; i < answers.size(); ++i) {
    const Case& c = cases[i / 2];
    const bool attached = i % 2 == 0;
    ASSERT_EQ(answers[i].rfind("error", 0), std::string::npos) << c.algorithm << ": " << answers[i];
    const std::string file = pki_->path("bc.p7s");
    writeHexFile(file, answers[i]);
    check(std::string(c.algorithm) + (attached ? ", attached" : ", detached"), file, c.signer, attached);
  }
}

}  // namespace
