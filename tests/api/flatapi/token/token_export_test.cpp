// Private-key export through the flat API: a key held on a token (a file
// container copied onto a SoftHSM2 token, loaded back as '@' container)
// never leaves it, whatever the settings say (0xC0800040); a key of a file
// container passes that gate only when the settings allow export.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>

#include "api/csp/x509_csp.h"
#include "api/flatapi/VyX509API.h"
#include "api/flatapi/api_settings.h"
#include "api/flatimpl/flat_handles.h"
#include "core/container/p11_keys_context.h"
#include "core/keys/private_evp_key.h"
#include "core/support/openssl_pki.h"
#include "rtl/settings.h"
#include "tests/api/csp/csp_fixture.h"
#include "tests/p11/support/token_fixture.h"

namespace {
namespace tokenexport {

constexpr uint32_t kRefused = 0xC0800040u;
constexpr uint32_t kNoDstuKey = 0xC0800019u;

class TokenKeyExport : public vytest::SoftHsmToken {
 protected:
  void TearDown() override {
    for (HVyXCnt h : handles_) VyX_DestroyCtx(h);
    remove(apiSettingsFileName().c_str());
    readApiSettings();
  }

  std::string tokenName() const {
    std::string serial = serial_;
    for (char& c : serial) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return "@:FWD_" + serial;
  }

  // The settings file of the test's own settings folder, private to its owner.
  void allowExport(bool on) {
    mkdir(TCSettings::settingsDir().c_str(), 0700);
    const std::string file = apiSettingsFileName().c_str();
    std::ofstream(file, std::ios::trunc) << "[]\nallowPrivateKeyExport=" << (on ? "y" : "n") << "\n";
    chmod(file.c_str(), 0600);
    readApiSettings();
    ASSERT_EQ(VyX_PrivateKeyExportAllowed(), on);
  }

  HVyXCnt load(const std::string& name, const char* password) {
    HVyXCnt h = 0;
    EXPECT_EQ(VyX_CreateCtx(&h), 0u);
    handles_.push_back(h);
    EXPECT_LT(VyX_LoadCtx(h, name.c_str(), password), 0xC0000000u) << name;
    return h;
  }

  std::vector<HVyXCnt> handles_;
};

TEST_F(TokenKeyExport, TokenKeysNeverLeaveFileKeysOnlyWhenAllowed) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  pkitest::TestPki pki("ec");
  pki.root("owner", "/CN=Token Owner");
  const HVyXCnt file = load(csptest::exportP12(pki, "owner"), "pw");
  TVyX509Csp* csp = vyxCspOf(file);
  ASSERT_NE(csp, nullptr);
  // The container copied onto the token as the token-storage library keeps
  // it: the key pair on the token, the rest in its data object.
  const std::string name = tokenName();
  {
    TVyXP11KeysContext onto(false, vytest::kForwardKind);
    onto.setFileName(name.c_str());
    ASSERT_EQ(onto.initializeNewCtx(vytest::kUserPin, false), 0u);
    ASSERT_EQ(onto.duplicateFrom(csp->container()), 0u);
    ASSERT_EQ(onto.devSave(name.c_str(), vytest::kUserPin), 0u);
    onto.endSession();
  }
  // A context whose container is the token-backed one, loaded from the token.
  auto* tokenCsp = new TVyX509Csp();
  auto* onToken = new TVyXP11KeysContext(false, vytest::kForwardKind);
  onToken->setFileName(name.c_str());
  tokenCsp->setContainer(onToken);
  const HVyXCnt token = tokenCsp->initHandle();
  handles_.push_back(token);
  ASSERT_LT(VyX_LoadCtx(token, name.c_str(), vytest::kUserPin), 0xC0000000u);
  ASSERT_NE(tokenCsp->container()->activeSignKey(), nullptr);
  EXPECT_TRUE(tokenCsp->container()->activeSignKey()->isVolatile());

  // The token holds the private key; it never reaches the container image.
  int privateKeys = 0;
  for (const auto& o : ToolObjects()) privateKeys += o.kind == "Private Key";
  EXPECT_EQ(privateKeys, 1);

  const struct {
    const char* what;
    bool allowed;
    HVyXCnt ctx;
    uint32_t expected;
  } cases[] = {
      {"file key, export off", false, file, kRefused},
      {"token key, export off", false, token, kRefused},
      {"file key, export on: past the gate (no DSTU 4145 record for an EC key)", true, file, kNoDstuKey},
      {"token key, export on", true, token, kRefused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    allowExport(c.allowed);
    uint32_t keys = 0;
    ASSERT_EQ(VyX_GetPrivateKeysCount(c.ctx, &keys, 0), 0u);
    ASSERT_EQ(keys, 1u);  // the key is there: the answer is about export alone
    VyXDstuKey out;
    memset(&out, 0xA5, sizeof out);
    EXPECT_EQ(VyX_GetDefSignPrivateKey(c.ctx, &out, 0), c.expected);
    if (c.expected == kRefused) {
      const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&out);
      size_t touched = 0;
      for (size_t i = 0; i < sizeof out; ++i) touched += bytes[i] != 0xA5;
      EXPECT_EQ(touched, 0u) << "nothing is copied out";
    }
  }
}

}  // namespace tokenexport
}  // namespace
