// Opening a container kept on a SoftHSM2 token through the program's own
// load path (the prompt, then the load as long work off the GUI thread):
// the token's questions raised during the load (the wrong PIN's message and
// the PIN prompt after it, the new PIN a token demands) are made and
// answered on the GUI thread, and the container opens.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>

#include "container_token_fixture.h"
#include "ctxviewer/app/TCtxPtromptFrame.h"
#include "ctxviewer/app/TNctxLoadPaswordPrompt.h"
#include "ctxviewer/app/TViewPrivatesFrame.h"
#include "ctxviewer/framework/ProgressForm.h"

namespace {
namespace tokenpintest {

using TokenFlags = void (*)(CK_FLAGS, CK_FLAGS);
using Clear = void (*)();

template <typename F>
F forwardEntry(const char* name) {
  void* handle = dlopen(VY_P11_FORWARD, RTLD_NOW | RTLD_NOLOAD);
  F entry = handle != nullptr ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
  if (handle != nullptr) dlclose(handle);
  return entry;
}

// Answers the load prompt with the token container's name and a PIN.
void answerPrompt(const std::string& name, const char* pin) {
  guitest::onModalOf("TNctxLoadPaswordPrompt", [name, pin](QWidget* w) {
    auto* p = static_cast<TNctxLoadPaswordPrompt*>(w);
    p->frame()->setPathText(QString::fromStdString(name));
    p->passwordEdit()->setText(QString::fromUtf8(pin));
    p->Timer1Timer();
    p->okButton()->click();
  });
}

// What the GUI thread saw of the questions asked during the load.
struct Asked {
  std::vector<const QThread*> madeOn;
  std::vector<QString> messages;
};

// The container of the view's test PKI saved on a fresh token under the
// active kind ("@:", through the forwarding module), and the view.
class ContainerTokenPinTest : public viewtest::TokenViewTest {
 protected:
  void SetUp() override {
    viewtest::TokenViewTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    TVyX509Csp source;
    ASSERT_EQ(source.load(pki_->container().c_str(), "pw"), 0u);
    ASSERT_EQ(source.saveAs(active_.c_str(), vytest::kUserPin), 0u);
    flags_ = forwardEntry<TokenFlags>("fwd_token_flags");
    clear_ = forwardEntry<Clear>("fwd_clear");
    ASSERT_TRUE(flags_ != nullptr && clear_ != nullptr) << "the forwarding module is loaded by the save";
    frame_ = std::make_unique<TViewPrivatesFrame>();
    frame_->resize(852, 609);
    frame_->show();
  }
  void TearDown() override {
    frame_.reset();
    if (clear_ != nullptr) clear_();
  }

  bool opened() { return !frame_->pages()->isHidden() && !frame_->csp()->empty(); }

  // pkcs11-tool's login on the token with the PIN: its exit status.
  int toolLogin(const std::string& pin) {
    int status = -1;
    vytest::RunCommand("pkcs11-tool --module " VY_SOFTHSM_MODULE " --token-label " + label_ + " --login --pin " +
                           vytest::Quoted(pin) + " -O >/dev/null 2>&1",
                       &status);
    return status;
  }

  TokenFlags flags_ = nullptr;
  Clear clear_ = nullptr;
  std::unique_ptr<TViewPrivatesFrame> frame_;
};

}  // namespace tokenpintest
}  // namespace

using tokenpintest::Asked;
using tokenpintest::ContainerTokenPinTest;

// A wrong PIN in the prompt: the token's message, then its PIN prompt over
// the progress window; the right PIN there opens the container.
TEST_F(ContainerTokenPinTest, WrongPinThenTheRightOneOpens) {
  // A token that counts its attempts: the first wrong PIN is told at once.
  flags_(CKF_USER_PIN_COUNT_LOW, 0);
  const guitest::ModalDeadline deadline(120);
  Asked asked;
  tokenpintest::answerPrompt(active_, "9999");
  guitest::onModalOf("TMessageViewForm", [&asked](QWidget* m) {
    asked.madeOn.push_back(m->thread());
    asked.messages.push_back(static_cast<TMessageViewForm*>(m)->textLabel()->text());
    guitest::onModalOf("QDialog", [&asked](QWidget* w) {
      asked.madeOn.push_back(w->thread());
      guitest::saveScreenshot(w, "token_pin_prompt_after_wrong_pin");
      w->findChild<QLineEdit*>("edit101")->setText(vytest::kUserPin);
      w->findChild<QPushButton*>("button1")->click();
    });
    static_cast<QDialog*>(m)->done(mrOk);
  });
  EXPECT_EQ(frame_->openContainer(), 0u);
  EXPECT_FALSE(deadline.passed()) << "a question went unanswered";
  EXPECT_TRUE(opened());
  ASSERT_EQ(asked.madeOn.size(), 2u) << "the wrong PIN's message and the PIN prompt";
  for (const QThread* t : asked.madeOn) EXPECT_EQ(t, QApplication::instance()->thread());
  EXPECT_TRUE(asked.messages[0].startsWith(QString::fromUtf8("PIN-код введен неверно!")))
      << asked.messages[0].toStdString();
  EXPECT_EQ(runningProgressForm(), nullptr);
  guitest::saveScreenshot(frame_.get(), "token_pin_opened_after_wrong_pin");
}

// A wrong PIN, then Cancel at the token's PIN prompt: the open is cancelled,
// and no wrong-PIN message follows the token's own.
TEST_F(ContainerTokenPinTest, CancelAtTheTokenPinPromptIsCancelled) {
  flags_(CKF_USER_PIN_COUNT_LOW, 0);
  const guitest::ModalDeadline deadline(120);
  Asked asked;
  tokenpintest::answerPrompt(active_, "9999");
  guitest::onModalOf("TMessageViewForm", [&asked](QWidget* m) {
    asked.messages.push_back(static_cast<TMessageViewForm*>(m)->textLabel()->text());
    guitest::onModalOf("QDialog", [](QWidget* w) { w->findChild<QPushButton*>("button2")->click(); });
    static_cast<QDialog*>(m)->done(mrOk);
  });
  EXPECT_EQ(frame_->openContainer(), vyrc::kCancelled);
  EXPECT_FALSE(deadline.passed()) << "a question went unanswered";
  EXPECT_FALSE(opened());
  ASSERT_EQ(asked.messages.size(), 1u) << "the token's message alone";
  EXPECT_TRUE(asked.messages[0].startsWith(QString::fromUtf8("PIN-код введен неверно!")))
      << asked.messages[0].toStdString();
  EXPECT_EQ(runningProgressForm(), nullptr);
}

// A token that demands a new PIN at login: the new-PIN dialog (with its
// confirmation) runs over the progress window, the token takes the new PIN
// and the container opens.
TEST_F(ContainerTokenPinTest, DemandedPinChangeOpens) {
  flags_(CKF_USER_PIN_TO_BE_CHANGED, 0);
  const std::string newPin = "New-Pin-4821";
  const guitest::ModalDeadline deadline(120);
  Asked asked;
  tokenpintest::answerPrompt(active_, vytest::kUserPin);
  guitest::onModalOf("QDialog", [&asked, newPin](QWidget* w) {
    asked.madeOn.push_back(w->thread());
    w->findChild<QLineEdit*>("edit101")->setText(QString::fromStdString(newPin));
    w->findChild<QLineEdit*>("edit102")->setText(QString::fromStdString(newPin));
    guitest::saveScreenshot(w, "token_pin_change_demanded");
    w->findChild<QPushButton*>("button1")->click();
  });
  EXPECT_EQ(frame_->openContainer(), 0u);
  EXPECT_FALSE(deadline.passed()) << "a question went unanswered";
  EXPECT_TRUE(opened());
  ASSERT_EQ(asked.madeOn.size(), 1u);
  EXPECT_EQ(asked.madeOn[0], QApplication::instance()->thread());
  EXPECT_EQ(toolLogin(newPin), 0) << "the token took the new PIN";
  EXPECT_NE(toolLogin(vytest::kUserPin), 0);
}
