// Loading a token whose keys and certificates another program made (no
// container object of this system on it) through the flat API, as a caller
// starts it (VyX_Initalize, VyX_LoadCtx): the load reads the keys and changes
// nothing. pkcs11-tool lists the token's objects and flags before and after
// each load: a right PIN, a wrong one and a load that fails on the token all
// leave every object as it was, and only the token's own "PIN incorrect"
// answer is reported as a wrong PIN.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "api/flatapi/VyX509API.h"
#include "api/flatapi/VyX509Codes.h"
#include "tests/p11/support/token_fixture.h"

namespace {
namespace tokenload {

using InjectFn = void (*)(const char*, CK_RV, int);
using ClearFn = void (*)();

struct LoadCase {
  const char* name;
  const char* prefix;  // the device name's kind: SoftHSM2 itself or through the forwarding module
  const char* pin;
  bool failOnTheToken;  // the forwarding module fails the token's object searches
  uint32_t expected;    // 0: any success code
};

const LoadCase kLoads[] = {
    {"SoftHsmRightPin", "@:SHM_", vytest::kUserPin, false, 0},
    {"ForwardedRightPin", "@:FWD_", vytest::kUserPin, false, 0},
    {"ForwardedWrongPin", "@:FWD_", "9999", false, VYX_WRONG_PIN},
    {"ForwardedObjectSearchFails", "@:FWD_", vytest::kUserPin, true, 0xFFFFFFFFu},
};

void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

class OutsideTokenLoad : public vytest::SoftHsmToken, public ::testing::WithParamInterface<LoadCase> {
 protected:
  void SetUp() override {
    vytest::SoftHsmToken::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_EQ(VyX_Initalize(), 0u);
    ASSERT_TRUE(PutOutsideKeysInForce()) << "pkcs11-tool";
    // The fixture's own session logs out: the load logs in with its PIN alone.
    token_.close();
  }
  void TearDown() override {
    if (clear_ != nullptr) clear_();
  }

  ClearFn clear_ = nullptr;
};

TEST_P(OutsideTokenLoad, ChangesNothingOnTheToken) {
  const LoadCase& c = GetParam();
  const std::string objects = Tool("--list-objects");
  const std::string flags = ToolTokenFlags();
  ASSERT_NE(objects.find("ID:         03"), std::string::npos) << objects;
  ASSERT_FALSE(flags.empty());

  if (c.failOnTheToken) {
    void* module = dlopen(VY_P11_FORWARD, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    auto inject = reinterpret_cast<InjectFn>(dlsym(module, "fwd_inject"));
    clear_ = reinterpret_cast<ClearFn>(dlsym(module, "fwd_clear"));
    ASSERT_TRUE(inject && clear_);
    inject("C_FindObjectsInit", CKR_DEVICE_ERROR, 1000);
  }
  HVyXCnt h = 0;
  ASSERT_EQ(VyX_CreateCtx(&h), 0u);
  const uint32_t rc = VyX_LoadCtx(h, DeviceName(c.prefix).c_str(), c.pin);
  if (clear_ != nullptr) clear_();
  if (c.expected == 0) {
    EXPECT_EQ(rc, 0u) << std::hex << rc;
    uint32_t keys = 0;
    EXPECT_EQ(VyX_GetPrivateKeysCount(h, &keys, 0), 0u);
    EXPECT_EQ(keys, 2u) << "both keys are read";
  } else if (c.expected == 0xFFFFFFFFu) {
    EXPECT_GE(rc, 0xC0000000u) << std::hex << rc;
    EXPECT_NE(rc, static_cast<uint32_t>(VYX_WRONG_PIN)) << "the PIN was right";
  } else {
    EXPECT_EQ(rc, c.expected) << std::hex << rc;
  }
  EXPECT_EQ(VyX_DestroyCtx(h), 0u);

  // A wrong PIN is counted by the token itself; nothing else changes a flag.
  if (c.expected != VYX_WRONG_PIN) EXPECT_EQ(ToolTokenFlags(), flags);
  EXPECT_EQ(Tool("--list-objects"), objects);
}

INSTANTIATE_TEST_SUITE_P(Pkcs11Tool, OutsideTokenLoad, ::testing::ValuesIn(kLoads),
                         [](const ::testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

}  // namespace tokenload
}  // namespace
