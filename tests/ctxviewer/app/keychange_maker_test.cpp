// The program's request-parameter maker: the crypto template from the data
// folder or the program's folder, and the request details of the medium that
// holds the container (token information and the medium's purpose, with the
// "338" models' purpose of their own), over a container double on a token.
#include <gtest/gtest.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <string>
#include <vector>

#include "api/csp/x509_csp.h"
#include "api/devices/media_kinds.h"
#include "core/container/keys_context.h"
#include "core/ext/ext_entry.h"
#include "ctxviewer/model/TCRequestParamMaker.h"
#include "keychange_fixture.h"
#include "rtl/files.h"
#include "rtl/log.h"
#include "tests/support/log_lines.h"

namespace {
namespace keychangemaker {

// A container on a token whose medium reports a model text.
class TokenContext : public TCBaseUserKeysContext {
 public:
  explicit TokenContext(const char* name, const char* model) : model_(model) { setFileName(name); }
  bool isActiveToken() const override { return true; }
  void getModelInfo(TCString& out) override { out = model_; }

 private:
  TCString model_;
};

// The purpose objects of the test media kinds, known to the crypto library by name.
int purposeNid(const char* sn, const char* oid) {
  int nid = OBJ_sn2nid(sn);
  if (nid == NID_undef) nid = OBJ_create(oid, sn, sn);
  return nid;
}

constexpr uint32_t kType338 = 4;

class KeyChangeMakerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    keychangetest::Environment::get();
    purposeNid("iitThokenAuthor", "1.3.6.1.4.1.32473.99.1");
    purposeNid("iitThokenAuthor338", "1.3.6.1.4.1.32473.99.2");
    purposeNid("iitThokenIDCard", "1.3.6.1.4.1.32473.99.3");
    registerMediaDescriptor(TCMediaDescriptor(kType338, "TKA", "Тестовий автор", "iitThokenAuthor", kType338));
    registerMediaDescriptor(TCMediaDescriptor(9, "TKC", "Тестова картка", "iitThokenIDCard", 9));
    registerMediaDescriptor(TCMediaDescriptor(11, "TKN", "Без призначення", "", 11));
  }
  // The purposes of the extended key usage the request will carry.
  static std::vector<std::string> requestPurposes(TCRequestParamMaker& maker) {
    maker.prepareParams();
    std::vector<std::string> out;
    auto* eku = static_cast<EXTENDED_KEY_USAGE*>(maker.x509Extensions().d2iExt(NID_ext_key_usage));
    for (int i = 0; i < sk_ASN1_OBJECT_num(eku); ++i) out.push_back(OBJ_nid2sn(OBJ_obj2nid(sk_ASN1_OBJECT_value(eku, i))));
    EXTENDED_KEY_USAGE_free(eku);
    return out;
  }
  keychangetest::DataFolderInUse dataFolder_;
};

TEST_F(KeyChangeMakerTest, UsageOfAMediaDescriptor) {
  const TCMediaDescriptor author(kType338, "TKA", "", "iitThokenAuthor", kType338);
  const TCMediaDescriptor card(9, "TKC", "", "iitThokenIDCard", 9);
  const TCMediaDescriptor none(11, "TKN", "", "", 11);
  struct Case {
    const TCMediaDescriptor* descriptor;
    const char* model;
    const char* usage;
  };
  const Case cases[] = {
      {&author, "Автор 338", "iitThokenAuthor338"}, {&author, "  CryptoCard-338 v2 ", "iitThokenAuthor338"},
      {&author, "Автор 337", "iitThokenAuthor"},    {&author, "", "iitThokenAuthor"},
      {&card, "Картка 338", "iitThokenIDCard"},     {&none, "338", ""},
      {nullptr, "338", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    EXPECT_STREQ(TCRequestParamMaker::mediaUsage(c.descriptor, TCString(c.model)).c_str(), c.usage);
  }
}

TEST_F(KeyChangeMakerTest, TokenContainersGetTheMediumsPurposeAndTokenInformation) {
  struct Case {
    const char* container;
    const char* mediaID;  // as the device reported it
    const char* model;
    int profile;
    const char* purpose;  // null: no medium purpose
  };
  const Case cases[] = {
      {"@:TKA0001", "TKA0001", "Автор 338", keychangetest::kProfileId, "iitThokenAuthor338"},
      {"@:TKA0001", "TKA0001", "Автор 301", keychangetest::kProfileId, "iitThokenAuthor"},
      {"$:TKC0002", "TKC0002", "", keychangetest::kProfileId, "iitThokenIDCard"},
      {"@:TKA0001", "TKA0001", "Автор 338", 1, nullptr},  // profile 1 takes no medium purpose
      {"#:TKA0001", "TKA0001", "Автор 338", keychangetest::kProfileId, nullptr},  // a passive medium
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.container) + " " + c.model + " " + std::to_string(c.profile));
    TokenContext ctx(c.container, c.model);
    TVyX509Csp csp;
    csp.setContainer(&ctx);
    TCXProfileDescriptor profile("pf_token", "Токен", "", c.profile, "CN");
    TCRequestParamMaker maker(&profile, &csp);
    snprintf(maker.mediaID(), TCRequestParamMaker::kMediaIdSize, "%s", c.mediaID);
    maker.applyMediaDetails();
    const std::vector<std::string> purposes = requestPurposes(maker);
    const bool has = c.purpose != nullptr && std::find(purposes.begin(), purposes.end(), c.purpose) != purposes.end();
    EXPECT_EQ(has, c.purpose != nullptr);
    if (c.purpose == nullptr) {
      EXPECT_TRUE(purposes.empty());
    }
    // The medium's identifier goes into the token-information extension.
    EXPECT_NE(maker.x509Extensions().byNid(vyNid(VyObj::ExtTokenInfo)), nullptr);
    csp.setContainer(nullptr);
  }
}

TEST_F(KeyChangeMakerTest, TokenNameFromTheContainerNameWithoutAMediaIdentifier) {
  struct Case {
    const char* container;
    const char* purpose;
  };
  // A device container is named by its kind, a colon and the device.
  for (const Case& c : {Case{"@:TKC0003", "iitThokenIDCard"}, Case{"$:TKC0004", "iitThokenIDCard"},
                        Case{"@:XYZ0003", nullptr}, Case{"@TKC0003", nullptr}}) {
    SCOPED_TRACE(c.container);
    TokenContext ctx(c.container, "");
    TVyX509Csp csp;
    csp.setContainer(&ctx);
    TCXProfileDescriptor profile("pf_token", "Токен", "", keychangetest::kProfileId, "CN");
    TCRequestParamMaker maker(&profile, &csp);
    maker.applyMediaDetails();  // no device answers: the name gives the token
    const std::vector<std::string> purposes = requestPurposes(maker);
    if (c.purpose != nullptr) {
      EXPECT_NE(std::find(purposes.begin(), purposes.end(), c.purpose), purposes.end());
    } else {
      EXPECT_TRUE(purposes.empty());
    }
    EXPECT_EQ(maker.x509Extensions().byNid(vyNid(VyObj::ExtTokenInfo)), nullptr);
    csp.setContainer(nullptr);
  }
}

TEST_F(KeyChangeMakerTest, TemplateFromTheDataFolderElseTheProgramsFolder) {
  TCXProfileDescriptor* profile = keychangetest::Environment::get().profile();
  {
    TCRequestParamMaker maker(profile, nullptr);
    ASSERT_EQ(maker.initCryptoPars(nullptr), 0u);
    EXPECT_EQ(maker.signParamsCount(), 1);
    EXPECT_EQ(maker.kaParamsCount(), 1);
    ASSERT_NE(maker.signPars(), nullptr);
    // Chosen sets already: nothing is loaded again.
    EXPECT_EQ(maker.initCryptoPars(nullptr), 0u);
    EXPECT_EQ(maker.signParamsCount(), 1);
  }
  // An empty "APPLDATA": the program's folder, where the tests keep no template.
  const TCString saved = getCFGMacroValue("APPLDATA");
  unregisterCFGMacro("APPLDATA");
  vytest::caughtLogLines().clear();
  TVY_HLogOutFunc previous = csSetVY_HLogOutFunc(vytest::catchLogLine);
  TCRequestParamMaker maker(profile, nullptr);
  const unsigned rc = maker.loadProfileTemplate(nullptr);
  csSetVY_HLogOutFunc(previous);
  registerCFGMacro("APPLDATA", saved.c_str());
  EXPECT_GE(rc, 0xC0000000u);
  EXPECT_STREQ(TCRequestParamMaker::templateFolder().c_str(), saved.c_str());
  const std::string expected = "Загрузка шаблона криптопараметров системы из файла \"" +
                               std::string(getMainPath().c_str()) + "/nctx/vyx509Template2.pft\".";
  bool found = false;
  for (const std::string& line : vytest::caughtLogLines()) found = found || line.find(expected) != std::string::npos;
  EXPECT_TRUE(found) << expected << "\n" << (vytest::caughtLogLines().empty() ? "(nothing logged)" : vytest::caughtLogLines().back());
  EXPECT_EQ(maker.signPars(), nullptr);
}

}  // namespace keychangemaker
}  // namespace
