// A fresh SoftHSM2 token a test for the container views, the view's test PKI
// (an EC end entity's container) and the token's device names under the
// active ("@:", through the forwarding module) and passive ("#:") kinds.
#pragma once

#include <memory>
#include <string>

#include "api/devices/storage_kinds.h"
#include "container_view_fixture.h"
// The token helpers name variables "slots", which Qt's keyword macro would take.
#pragma push_macro("slots")
#undef slots
#include "tests/p11/support/token_fixture.h"
#pragma pop_macro("slots")

namespace viewtest {

class TokenViewTest : public vytest::SoftHsmToken {
 protected:
  static void SetUpTestSuite() { installMessageView(); }
  void SetUp() override {
    vytest::SoftHsmToken::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    VyX_InitSupportedDevices();
    pki_ = std::make_unique<ViewPki>("ec");
    active_ = DeviceName("@:FWD_");
    passive_ = DeviceName("#:SHM_");
  }

  std::unique_ptr<ViewPki> pki_;
  std::string active_, passive_;
};

}  // namespace viewtest
