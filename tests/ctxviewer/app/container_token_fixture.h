// A fresh SoftHSM2 token a test for the container views, the view's test PKI
// (an EC end entity's container) and the token's device names under the
// active ("@:", through the forwarding module) and passive ("#:") kinds.
#pragma once

#include <memory>
#include <string>

#include <QMainWindow>

#include "api/devices/storage_kinds.h"
#include "container_view_fixture.h"
#include "ctxviewer/app/TCtxListsViewFrame.h"
#include "ctxviewer/app/TViewPrivatesFrame.h"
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

  // The container view shown in a main window, the details view attached.
  void showView() {
    window_ = std::make_unique<QMainWindow>();
    frame_ = new TViewPrivatesFrame(window_.get());
    window_->setCentralWidget(frame_);
    window_->resize(900, 640);
    window_->show();
    details_ = std::make_unique<TCtxListsViewFrame>(nullptr, frame_->csp());
    frame_->setDetailsFrame(details_.get());
  }

  std::unique_ptr<ViewPki> pki_;
  std::string active_, passive_;
  std::unique_ptr<QMainWindow> window_;
  TViewPrivatesFrame* frame_ = nullptr;
  std::unique_ptr<TCtxListsViewFrame> details_;
};

}  // namespace viewtest
