// A token initialised after the modules were loaded, by softhsm2-util in
// another process or by this process's own C_InitToken, is listed once the
// token library's slot lists are refreshed; a refresh leaves every module
// alone while a session is open, and that session keeps working.
// pkcs11-tool (a process of its own, which reads the tokens afresh) tells
// which serial each token has.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/devices/device_api.h"
#include "p11/admin/p11_token_admin.h"
#include "p11/cryptoki/p11_lib.h"
#include "p11/token/p11_token.h"
#include "rtl/TCStringList.h"
#include "rtl/secret.h"
#include "tests/p11/support/softhsm_env.h"

namespace {
namespace refresh {

enum class MadeBy { kSoftHsmUtil, kThisProcess };

struct Case {
  const char* name;
  MadeBy madeBy;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

int g_made = 0;

std::string NextLabel() { return "vy-refresh-" + std::to_string(++g_made); }

// The serial pkcs11-tool lists for the label ("" when it lists none).
std::string ToolSerial(const std::string& label) {
  for (const vytest::ToolToken& token : vytest::Pkcs11ToolTokens(VY_SOFTHSM_MODULE))
    if (token.label == label) return token.serial;
  return std::string();
}

// The serials the SoftHSM2 kind's module lists now.
std::vector<std::string> ListedSerials() {
  TCP11Slots slots;
  P11GetLibs().getSlotList(slots, vytest::kSoftHsmKind, nullptr, 0);
  std::vector<std::string> serials;
  for (TCP11Slot* slot : slots)
    if (slot->getSerial()[0] != 0) serials.emplace_back(slot->getSerial());
  return serials;
}

bool Listed(const std::string& serial) {
  for (const std::string& s : ListedSerials())
    if (s == serial) return true;
  return false;
}

// Initialises a token as softhsm2-util does (another process) or through the
// token library's administration (the free slot of this process's module),
// with the user PIN set; its serial as pkcs11-tool reports it.
std::string MakeToken(MadeBy madeBy, const std::string& label) {
  if (madeBy == MadeBy::kSoftHsmUtil) {
    int status = -1;
    vytest::RunCommand("softhsm2-util --init-token --free --label " + label + " --so-pin " + vytest::kSoPin +
                           " --pin " + vytest::kUserPin + " >/dev/null 2>&1",
                       &status);
    EXPECT_EQ(status, 0) << "softhsm2-util --init-token";
    return ToolSerial(label);
  }
  TCP11SlotDirectory directory(vytest::kSoftHsmKind, false);
  TCP11Slot* empty = directory.findEmpty();
  EXPECT_NE(empty, nullptr) << "SoftHSM2 offers a free slot";
  if (empty == nullptr) return std::string();
  TCP11TokenAdmin admin;
  TCSecret soPin;
  soPin.assign(vytest::kSoPin, strlen(vytest::kSoPin));
  EXPECT_EQ(admin.initToken(*empty, soPin, label.c_str()), 0u);
  EXPECT_EQ(admin.loginAsAdministrator(*empty, soPin), 0u);
  EXPECT_EQ(admin.setUserPin(vytest::kUserPin), 0u);
  admin.close();
  return ToolSerial(label);
}

class SlotRefreshTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { VY_NEED_SOFTHSM(); }
};

// The token is listed after the refresh, by the module's slot list, the token
// library's directory and the device functions, and opens with its user PIN.
TEST_P(SlotRefreshTest, NewTokenIsListedAfterRefresh) {
  const std::string label = NextLabel();
  const std::string serial = MakeToken(GetParam().madeBy, label);
  ASSERT_FALSE(serial.empty()) << "pkcs11-tool lists no token labelled " << label;

  ASSERT_EQ(refreshTokenSlots('#'), 0u);
  EXPECT_TRUE(Listed(serial)) << serial;

  TCP11SlotDirectory directory(vytest::kSoftHsmKind, true);
  TCP11Slot* found = nullptr;
  for (int i = 0; i < directory.count(); ++i)
    if (serial == tokenSlotSerial(*directory.at(i))) found = directory.at(i);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(std::string(tokenSlotLabel(*found)), label);
  EXPECT_NE(directory.findEmpty(), nullptr) << "a free slot is offered again";

  TCStringList devices;
  VyX_GetDevicesList("#:", devices, 0);
  std::string deviceName = "SHM_" + serial;
  for (char& c : deviceName) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  EXPECT_GE(devices.find(deviceName.c_str()), 0) << deviceName;

  TCP11Token token;
  EXPECT_EQ(token.open(vytest::kUserPin, found), 0u);
  EXPECT_FALSE(token.needsLogin(false));
  token.close();
}

INSTANTIATE_TEST_SUITE_P(Makers, SlotRefreshTest,
                         ::testing::Values(Case{"SoftHsmUtil", MadeBy::kSoftHsmUtil},
                                           Case{"ThisProcess", MadeBy::kThisProcess}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A refresh under an open session initialises no module: the session keeps
// its login and its objects; once it is closed, the next refresh lists the
// token made in between.
TEST(SlotRefreshSession, OpenSessionSurvivesRefresh) {
  VY_NEED_SOFTHSM();
  const std::string held = ToolSerial(vytest::kUtilLabels[0]);
  ASSERT_FALSE(held.empty());
  TCP11Slots slots;
  P11GetLibs().getSlotList(slots, vytest::kSoftHsmKind, nullptr, 0);
  TCP11Slot* slot = slots.bySerial(held.c_str());
  ASSERT_NE(slot, nullptr);
  TCP11Token token;
  ASSERT_EQ(token.open(vytest::kUserPin, slot), 0u);
  const CK_SESSION_HANDLE session = token.getSession();
  const std::string label = NextLabel();
  TCP11Tempalte data(CKO_DATA);
  data.addStrAttribute(CKA_LABEL, label.c_str());
  data.addBoolAttribute(CKA_TOKEN, CK_FALSE);
  const CK_OBJECT_HANDLE object = token.createObject(data);
  ASSERT_NE(object, 0u);

  const std::string serial = MakeToken(MadeBy::kSoftHsmUtil, label);
  ASSERT_FALSE(serial.empty());
  EXPECT_EQ(refreshTokenSlots('#'), 0u);

  EXPECT_EQ(token.getSession(), session);
  EXPECT_FALSE(token.needsLogin(false)) << "the session is still logged in";
  EXPECT_EQ(token.getRandom(), static_cast<CK_RV>(CKR_OK));
  TCP11Tempalte search(CKO_DATA);
  search.addStrAttribute(CKA_LABEL, label.c_str());
  TP11Handles objects;
  EXPECT_EQ(token.listObjects(search, objects), 0u);
  EXPECT_EQ(objects, TP11Handles{object}) << "the session's own object is still there";

  EXPECT_EQ(token.close(), static_cast<CK_RV>(CKR_OK));
  ASSERT_EQ(refreshTokenSlots('#'), 0u);
  EXPECT_TRUE(Listed(serial)) << serial;
  EXPECT_TRUE(Listed(held)) << "the token of the closed session is listed as before";
}

}  // namespace refresh
}  // namespace
