// Crypto parameter sets of the maker from a crypto template, and a
// certificate as the pattern of a key change.
#include <gtest/gtest.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "api/reqparams/req_param_maker.h"
#include "core/oid/national_objects.h"
#include "core/profiles/profile_descriptor.h"
#include "core/support/openssl_pki.h"
#include "core/support/template_algs.h"
#include "rtl/log.h"
#include "tests/support/log_lines.h"

namespace {

using tmpltest::ecAlg;
using tmpltest::rsaAlg;

// The named curve of an EC parameter set; 0 for other keys.
int curveOf(const TVyX509GenParams* params) {
  const X509_ALGOR* alg = params ? params->params() : nullptr;
  // value is a union, so its object member may be read only after the type says V_ASN1_OBJECT. An
  // RSA set, whose parameter is no object identifier, gives 0 and so equals no curve.
  if (!alg || !alg->parameter || alg->parameter->type != V_ASN1_OBJECT) return 0;
  return OBJ_obj2nid(alg->parameter->value.object);
}

// Sets 0 (RSA 2048) and 1 (P-256) sign for profile 7, set 2 (P-384) agrees
// keys for it; profile 8 signs with set 0 only.
class MakerCrypto : public ::testing::Test {
 protected:
  // The loop index becomes the id of the set, and the lists "0,1" and "2" of the profiles refer to
  // these ids, so the order of algs matters. Each X509_ALGOR is freed right after it was added;
  // the tests use the sets later only through the maker.
  void SetUp() override {
    vyBindNationalObjects();
    TVyXP12Template& t = maker_.p12Template();
    X509_ALGOR* algs[] = {rsaAlg(2048), ecAlg(NID_X9_62_prime256v1), ecAlg(NID_secp384r1)};
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(t.addParameters(algs[i], i, nullptr), 0u);
      X509_ALGOR_free(algs[i]);
    }
    ASSERT_NE(t.addProfile(7, "Тестовий", "0,1", "2"), nullptr);
    ASSERT_NE(t.addProfile(8, "Без узгодження", "0", ""), nullptr);
    // The caught lines outlive a single test. They are cleared once the template is complete, so a
    // test can expect an empty log after a successful selection.
    vytest::caughtLogLines().clear();
    prev_ = csSetVY_HLogOutFunc(vytest::catchLogLine);
  }
  // The log hook is set for the whole process, so the previous one has to come back before the
  // next test.
  void TearDown() override { csSetVY_HLogOutFunc(prev_); }
  TCBaseRequestParamMaker maker_;
  TVY_HLogOutFunc prev_ = nullptr;
};

TEST(MakerCryptoTemplate, NoTemplateIsAFailureOfItsOwn) {
  TCBaseRequestParamMaker maker;
  // Freeing the template leaves the maker without one. The direct call then answers 0xC0800025,
  // while the same lack met through a parameter line comes back as 0xC0800049.
  maker.p12Template().free();
  EXPECT_EQ(maker.initCtxCryptoPars(7, 0, 0), 0xC0800025u);
  EXPECT_EQ(maker.signPars(), nullptr);
  EXPECT_EQ(maker.setReqParams("SIGN_PARAMS_INDEX=0"), 0xC0800049u);
}

TEST_F(MakerCrypto, ProfileSetsAreChosenByIndex) {
  // The second and third arguments are positions in the profile's own lists, not set ids:
  // agreement position 0 of the list "2" is set 2, the P-384 one.
  ASSERT_EQ(maker_.initCtxCryptoPars(7, 1, 0), 0u);
  EXPECT_EQ(maker_.signParamsCount(), 2);
  EXPECT_EQ(maker_.kaParamsCount(), 1);
  ASSERT_NE(maker_.signPars(), nullptr);
  EXPECT_EQ(maker_.signParamsIndex(), 1);
  EXPECT_EQ(curveOf(maker_.signPars()), NID_X9_62_prime256v1);
  ASSERT_NE(maker_.encodePars(), nullptr);
  EXPECT_EQ(curveOf(maker_.encodePars()), NID_secp384r1);
  EXPECT_TRUE(vytest::caughtLogLines().empty());

  struct Case {
    const char* params;
    unsigned rc;
    int signIndex;  // afterwards
    unsigned rsaBits;
  };
  // The rows share one maker and build on each other. An unreadable index keeps set 0 selected, an
  // index outside the list leaves -1, and the last row shows that a valid index selects again
  // after that.
  const Case cases[] = {
      {"SIGN_PARAMS_INDEX=1", 0, 1, 0},  // the current set: nothing changes
      {"SIGN_PARAMS_INDEX=0", 0, 0, 2048},
      {"SIGN_PARAMS_INDEX=abc", 0xC0800049, 0, 2048},
      {"SIGN_PARAMS_INDEX=7", 0xC0800049, -1, 0},  // only two sets: the current one is let go
      {"SIGN_PARAMS_INDEX=1", 0, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(maker_.setReqParams(c.params), c.rc) << c.params;
    EXPECT_EQ(maker_.signParamsIndex(), c.signIndex) << c.params;
    if (c.rsaBits) {
      ASSERT_NE(maker_.signPars(), nullptr) << c.params;
      EXPECT_EQ(maker_.signPars()->RSA_bits(), c.rsaBits) << c.params;
    }
  }
  // Profile 7 has one agreement set, so position 1 is outside its list. The refusal also drops the
  // P-384 set selected before, until index 0 selects it again.
  EXPECT_EQ(maker_.setReqParams("KA_PARAMS_INDEX=1"), 0xC0800049u);
  EXPECT_EQ(maker_.encodePars(), nullptr);
  EXPECT_EQ(maker_.setReqParams("KA_PARAMS_INDEX=0"), 0u);
  ASSERT_NE(maker_.encodePars(), nullptr);

  // Each refused index wrote one line naming the profile and the index.
  const std::string expected =
      "C080004B Инициализация криптопараметров подписи для профиля \"Тестовий\", id: 7.";
  int lines = 0;
  // rfind with start 0 is a prefix test; the text after the profile id is not compared. The
  // refusals of "abc" and of the agreement index must not begin this way, or the count would
  // exceed one.
  for (const auto& l : vytest::caughtLogLines()) lines += l.rfind(expected, 0) == 0;
  EXPECT_EQ(lines, 1);
}

TEST_F(MakerCrypto, SetsByAlgorithmAndProfilesWithoutAgreementSets) {
  ASSERT_EQ(maker_.initCtxCryptoPars(8, 0, 5), 0u) << "the profile names no key-agreement sets";
  EXPECT_EQ(maker_.encodePars(), nullptr);
  // With an empty agreement list even position 0 is refused, although the initialisation above
  // accepted index 5.
  EXPECT_EQ(maker_.selectKAPars(0), 0xC080000Fu);
  // NID 0 is accepted without naming an algorithm. DSA matches no set and has its own code, and
  // RSA finds the set at position 0.
  EXPECT_EQ(maker_.setParamsByNid(0, true), 0u);
  EXPECT_EQ(maker_.setParamsByNid(NID_dsa, true), 0xC0800017u);
  EXPECT_EQ(maker_.setParamsByNid(NID_rsaEncryption, true), 0u);
  EXPECT_EQ(maker_.signParamsIndex(), 0);
  // Every call appends the template's sets again.
  ASSERT_EQ(maker_.initCtxCryptoPars(7, 2, 0), 0u);
  // Profile 8 left one set and profile 7 adds two, so 1 + 2 = 3. The list is now RSA, RSA, P-256,
  // which is why index 2 gives the P-256 curve.
  EXPECT_EQ(maker_.signParamsCount(), 3);
  EXPECT_EQ(curveOf(maker_.signPars()), NID_X9_62_prime256v1);
}

TEST_F(MakerCrypto, AgreementParametersWithoutPatternComeFromTheTemplate) {
  // The id 7 in the descriptor ties it to profile 7 of the template. No initCtxCryptoPars call is
  // needed: the lookup fills the caller's object and returns its address, or null for an id the
  // template lacks.
  TCXProfileDescriptor profile("pf_t", "Т", "", 7, "CN");
  maker_.setProfile(&profile);
  TVyX509GenParams params;
  EXPECT_EQ(maker_.findSutableEncodeDomainPars(&params), &params);
  EXPECT_EQ(curveOf(&params), NID_secp384r1);
  TCXProfileDescriptor other("pf_o", "О", "", 99, "CN");  // a profile the template does not know
  maker_.setProfile(&other);
  TVyX509GenParams none;
  EXPECT_EQ(maker_.findSutableEncodeDomainPars(&none), nullptr);
}

class MakerPattern : public pkitest::CertTest {};

TEST_F(MakerPattern, ACertificateGivesNamesExtensionsAndSigningParameters) {
  vyBindNationalObjects();
  auto cert = load(pkitest::CertSpec(
      "old", "/CN=Олена Коваль/O=ТОВ Тест/title=Бухгалтер", "ec",
      "keyUsage=critical,digitalSignature,nonRepudiation\nextendedKeyUsage=clientAuth\n"
      "certificatePolicies=1.2.804.2.1.1.1.2.2\nsubjectAltName=email:o@example.org\n"));
  ASSERT_NE(cert, nullptr);
  TCXProfileDescriptor profile("pf_t", "Тестовий", "", 7, "CN,O?~,title?~");
  profile.editedExtList.addEntry("subjectAltName?set:email");
  TCBaseRequestParamMaker maker;
  // The same call succeeds two lines below, so the missing profile is the only reason for this
  // refusal.
  EXPECT_FALSE(maker.setPattern(cert.get(), true)) << "a profile comes first";
  maker.setProfile(&profile);
  ASSERT_TRUE(maker.setPattern(cert.get(), true));
  EXPECT_EQ(maker.pattern(), cert.get());
  EXPECT_EQ(maker.nameList().findByName("CN", false)->getValue(), "Олена Коваль");
  EXPECT_EQ(maker.nameList().findByName("title", false)->getValue(), "Бухгалтер");
  // The certificate carries policies, key usage and extended key usage, but only the last two are
  // taken over into the new request.
  EXPECT_EQ(maker.x509Extensions().byNid(NID_certificate_policies), nullptr);
  EXPECT_NE(maker.x509Extensions().byNid(NID_ext_key_usage), nullptr);
  EXPECT_NE(maker.x509Extensions().byNid(NID_key_usage), nullptr);
  EXPECT_NE(std::string(maker.caption().c_str()).find("Олена Коваль"), std::string::npos) << maker.caption().c_str();
  // This test adds no parameter set to the maker, so the EC set found here is what setPattern left
  // behind.
  ASSERT_NE(maker.signPars(), nullptr);
  EXPECT_EQ(maker.signPars()->type(), EVP_PKEY_EC);
}

}  // namespace
