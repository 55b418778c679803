// The HSM token window on SoftHSM2 tokens (reached through the HSM kind's
// module, which forwards to SoftHSM2 and can report a blocked user PIN):
// adding a token (a slot without a serial is never offered), initialising it
// (pkcs11-tool logs in with the new administrator password and with the
// default start password as user PIN), a token with keys refused, unlocking,
// removing, exporting, closing the slot's sessions, choosing a token from the
// location frame, and the password dialogs' hidden keys doing nothing.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <deque>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/common/cfg_macros.h"
#include "core/common/result_codes.h"
#include "core/container/keys_context.h"
#include "ctxviewer/app/TCtxPtromptFrame.h"
#include "ctxviewer/app/THSMTokensForm.h"
#include "ctxviewer/app/THsmTokenPropsDlg.h"
#include "ctxviewer/app/THsmTokenUnlockDlg.h"
#include "ctxviewer/app/TSelDevForm.h"
#include "ctxviewer/app/startup_switches.h"
#include "ctxviewer/components/TCompoundHistoryEdit.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/framework/ProgressForm.h"
#include "ctxviewer/gui_test_env.h"
#include "ctxviewer/model/TCHSMTokens.h"
#include "ctxviewer/progress_watch.h"
#include "p11/cryptoki/p11_lib.h"
#include "p11/token/p11_token.h"
#include "rtl/log.h"
#include "rtl/password.h"
#include "tests/p11/support/softhsm_env.h"
#include "tests/support/file_contents.h"
#include "tests/support/fresh_process.h"

namespace {
namespace hsmwin {

constexpr const char* kSoftHsm = "/usr/lib/softhsm/libsofthsm2.so";

// Answers the modal windows that open while an operation runs: each step
// handles the next window of its class; message windows are recorded and
// answered from a queue (No when it is empty); any other window is recorded
// as unexpected and closed; the progress window of token work is left alone.
class ModalScript : public QObject {
 public:
  ModalScript() {
    timer_.setInterval(15);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    timer_.start();
  }
  void step(const char* className, std::function<void(QWidget*)> action) {
    steps_.push_back({className, std::move(action)});
  }
  void answer(int result) { answers_.push_back(result); }
  std::vector<std::string> messages;
  std::vector<std::string> unexpected;
  bool stepsDone() const { return steps_.empty(); }

 private:
  // A timer is never fired again while its own slot runs, so a step runs from
  // a single shot of its own: a window it opens is answered by the next ticks.
  void tick() {
    QWidget* w = QApplication::activeModalWidget();
    // Token work runs under its progress window: the dialogs come after it.
    if (w == nullptr || pending_ || w->inherits("TCProgressForm")) return;
    if (!steps_.empty() && w->inherits(steps_.front().first.c_str())) {
      auto action = std::move(steps_.front().second);
      steps_.pop_front();
      pending_ = true;
      QTimer::singleShot(0, [this, action, target = QPointer<QWidget>(w)] {
        pending_ = false;
        if (target) action(target);
      });
    } else if (auto* message = qobject_cast<TMessageViewForm*>(w)) {
      messages.push_back(message->textLabel()->text().toStdString());
      const int result = answers_.empty() ? mrNo : answers_.front();
      if (!answers_.empty()) answers_.pop_front();
      message->done(result);
    } else {
      unexpected.push_back(w->metaObject()->className());
      static_cast<QDialog*>(w)->reject();
    }
  }
  QTimer timer_;
  std::deque<std::pair<std::string, std::function<void(QWidget*)>>> steps_;
  std::deque<int> answers_;
  bool pending_ = false;
};

// Slot identifiers of the tokens by label, as pkcs11-tool lists them.
std::map<std::string, unsigned long> toolSlots() {
  std::map<std::string, unsigned long> out;
  std::istringstream in(guitest::runCommand(std::string("pkcs11-tool --module ") + kSoftHsm + " -L 2>/dev/null"));
  std::string line;
  unsigned long slot = 0;
  const std::regex head(R"(^Slot \d+ \(0x([0-9a-fA-F]+)\))");
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_search(line, m, head)) slot = std::stoul(m[1].str(), nullptr, 16);
    if (line.find("token label") != std::string::npos) out[vytest::FieldAfterColon(line)] = slot;
  }
  return out;
}

std::string toolSerial(const std::string& label) {
  for (const vytest::ToolToken& t : vytest::Pkcs11ToolTokens(kSoftHsm))
    if (t.label == label) return t.serial;
  return {};
}

// pkcs11-tool logs in to the token (as user, or with so as security officer).
bool toolLogin(const std::string& label, const std::string& pin, bool so = false) {
  int status = 0;
  guitest::runCommand(std::string("pkcs11-tool --module ") + kSoftHsm + " --token-label " + vytest::Quoted(label) +
                          (so ? " --session-rw --login --login-type so --so-pin " : " --login --pin ") + vytest::Quoted(pin) +
                          " --list-objects >/dev/null 2>&1",
                      &status);
  return status == 0;
}

std::vector<std::pair<uint32_t, std::string>>* gLog = nullptr;
int captureLog(uint32_t code, const char* text) {
  if (gLog != nullptr) gLog->emplace_back(code, text != nullptr ? text : "");
  return 0;
}

uint32_t saveHook(const TCStringList& lines, void* user) {
  auto* saved = static_cast<std::vector<std::string>*>(user);
  saved->clear();
  for (int i = 0; i < lines.count(); ++i) saved->emplace_back(lines.textAt(i));
  return 0;
}

template <typename F>
F forwardEntry(const char* name) {
  void* handle = dlopen(VY_P11_FORWARD_HSM, RTLD_NOW | RTLD_NOLOAD);
  return handle != nullptr ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace hsmwin
}  // namespace

// The window's tests change SoftHSM's tokens (labels, PINs, the free slot),
// which the module loaded in the process keeps: each test starts with them
// as made, in a process of its own (VY_ALONE_IN_A_PROCESS).
class HsmWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VY_NEED_SOFTHSM();
    hsmTokenList().freeAll();
    hsmTokenList().setHooks(nullptr, &hsmwin::saveHook, &saved_);
    registerCFGMacro("onlyEmptyTokens", "no");
    hsmwin::gLog = &log_;
    previousLog_ = csSetVY_HLogOutFunc(&hsmwin::captureLog);
    mediaOptions = kMediaHsmOnOpen | kMediaHsmOnSave;
  }
  void TearDown() override {
    if (auto flags = hsmwin::forwardEntry<void (*)(CK_FLAGS, CK_FLAGS)>("fwd_token_flags")) flags(0, 0);
    csSetVY_HLogOutFunc(previousLog_);
    hsmwin::gLog = nullptr;
    hsmTokenList().freeAll();
    hsmTokenList().setHooks(nullptr, nullptr, nullptr);
  }

  // An entry of the process-wide list for the HSM slot of the token labelled so.
  TCHSMTokenDescriptor* listed(const char* label) {
    TCP11Slots found;
    P11GetLibs().getSlotList(found, vytest::kHsmKind, nullptr, 0);
    TCP11Slot* slot = found.byLabel(label);
    if (slot == nullptr) return nullptr;
    auto* entry = new TCHSMTokenDescriptor();
    TCHSMTokens::fromSlot(*entry, *slot);
    hsmTokenList().insert(entry);
    return entry;
  }

  bool logged(uint32_t code, const std::string& part) const {
    for (const auto& [c, text] : log_)
      if (c == code && hsmwin::contains(text, part)) return true;
    return false;
  }

  static void fillProps(QWidget* w, const char* name, const char* password) {
    auto* dlg = static_cast<THsmTokenPropsDlg*>(w);
    dlg->slotNameEdit()->setUCTextValue(QString::fromUtf8(name));
    dlg->passwordEdit()->setText(password);
    dlg->confirmEdit()->setText(password);
  }

  // What the GUI thread saw while the forwarding module held every call of
  // a PKCS#11 function the action made: the action's work stood in the call
  // while the event loop turned under the work's progress window.
  struct HeldRun {
    int ticks = 0;  // timer turns while the work stood in the held call
    std::string text;
    bool cancelShown = true;
  };
  static HeldRun runHeld(const char* function, const std::function<void()>& action, const std::string& screenshot) {
    HeldRun run;
    // The HSM kind's module is loaded before its entries are looked up.
    TCP11Slots hsmSlots;
    P11GetLibs().getSlotList(hsmSlots, vytest::kHsmKind, nullptr, 0);
    auto hold = hsmwin::forwardEntry<void (*)(const char*)>("fwd_hold");
    auto release = hsmwin::forwardEntry<void (*)()>("fwd_release");
    auto calls = hsmwin::forwardEntry<int (*)()>("fwd_held_calls");
    if (hold == nullptr || release == nullptr || calls == nullptr) {
      ADD_FAILURE() << "the forwarding module holds no calls";
      return run;
    }
    hold(function);
    {
      const guitest::ProgressWatch watch([calls] { return calls() > 0; }, 5, screenshot,
                                         [release](TCProgressForm*) { release(); });
      action();
      run = {watch.ticks(), watch.text(), watch.cancelShown()};
    }
    release();
    return run;
  }

  std::vector<std::string> saved_;
  std::vector<std::pair<uint32_t, std::string>> log_;
  TVY_HLogOutFunc previousLog_ = nullptr;
};

TEST_F(HsmWindowTest, AddOffersTokensWithSerialsAndInitialisesTheChosenOne) {
  VY_ALONE_IN_A_PROCESS();
  THSMTokensForm form;
  form.setup(true, "");
  form.show();
  EXPECT_FALSE(form.managePanel()->isHidden());
  hsmwin::ModalScript script;
  // A wrong administrator password: the error names the step and the module's
  // answer, and neither the list nor the token changes.
  auto chooseA = [](QWidget* w) {
    auto* dev = static_cast<TSelDevForm*>(w);
    for (int i = 0; i < dev->list()->topLevelItemCount(); ++i)
      if (dev->list()->topLevelItem(i)->text(1) == "vy-util-a") dev->list()->topLevelItem(i)->setSelected(true);
    dev->selectButton()->click();
  };
  script.step("TSelDevForm", chooseA);
  script.step("THsmTokenPropsDlg", [](QWidget* w) {
    fillProps(w, "hsm-token-one", "not-the-admin");
    static_cast<THsmTokenPropsDlg*>(w)->okButton()->click();
  });
  script.answer(mrOk);
  form.actAddExecute();
  ASSERT_EQ(script.messages.size(), 1u);
  EXPECT_EQ(script.messages[0].rfind("Ошибка инициализации HSM-токена: '", 0), 0u) << script.messages[0];
  EXPECT_TRUE(hsmwin::contains(script.messages[0], "CKR_PIN_INCORRECT")) << script.messages[0];
  EXPECT_EQ(hsmTokenList().count(), 0);
  EXPECT_EQ(hsmwin::toolSlots().count("vy-util-a"), 1u);
  EXPECT_TRUE(saved_.empty());
  script.messages.clear();

  std::vector<std::string> offered;
  std::string shownTokenName;
  script.step("TSelDevForm", [&offered](QWidget* w) {
    auto* dev = static_cast<TSelDevForm*>(w);
    for (int i = 0; i < dev->list()->topLevelItemCount(); ++i)
      offered.push_back(dev->list()->topLevelItem(i)->text(1).toStdString());
    for (int i = 0; i < dev->list()->topLevelItemCount(); ++i)
      if (dev->list()->topLevelItem(i)->text(1) == "vy-util-a") dev->list()->topLevelItem(i)->setSelected(true);
    guitest::saveScreenshot(dev, "hsm_add_choose_token");
    dev->selectButton()->click();
  });
  script.step("THsmTokenPropsDlg", [&shownTokenName](QWidget* w) {
    auto* dlg = static_cast<THsmTokenPropsDlg*>(w);
    shownTokenName = dlg->tokenNameEdit()->text().toStdString();
    EXPECT_FALSE(dlg->okButton()->isEnabled() && dlg->passwordEdit()->text() != dlg->confirmEdit()->text());
    fillProps(w, "hsm-token-one", vytest::kSoPin);
    dlg->passwordEdit()->setText("1234567");
    EXPECT_FALSE(dlg->okButton()->isEnabled()) << "the two passwords differ";
    dlg->passwordEdit()->setText(QString("  ") + vytest::kSoPin + " ");
    EXPECT_TRUE(dlg->okButton()->isEnabled()) << "blanks around them do not count";
    guitest::saveScreenshot(dlg, "hsm_add_token_props");
    dlg->okButton()->click();
  });
  const unsigned long slotBefore = hsmwin::toolSlots().at("vy-util-a");
  form.actAddExecute();
  EXPECT_TRUE(script.stepsDone());
  EXPECT_TRUE(script.unexpected.empty()) << script.unexpected.front();
  EXPECT_TRUE(script.messages.empty()) << script.messages.front();
  std::sort(offered.begin(), offered.end());
  EXPECT_EQ(offered, (std::vector<std::string>{"vy-util-a", "vy-util-b"})) << "SoftHSM's free slot has no serial";

  ASSERT_EQ(hsmTokenList().count(), 1);
  const TCHSMTokenDescriptor* entry = hsmTokenList().at(0);
  EXPECT_STREQ(entry->nick, "hsm-token-one");
  EXPECT_EQ(shownTokenName, entry->tokenName);
  EXPECT_EQ(std::string(entry->tokenName), TCString::format("HSM_SL%X", entry->slotId).str());
  EXPECT_EQ(entry->mediaType, 18u);
  EXPECT_EQ(form.lastInitialized(), TCString(entry->tokenName));
  EXPECT_EQ(form.selectedEntry(), entry);
  const auto ids = hsmwin::toolSlots();
  ASSERT_EQ(ids.count("hsm-token-one"), 1u) << "pkcs11-tool sees the new label";
  EXPECT_EQ(ids.count("vy-util-a"), 0u);
  EXPECT_EQ(entry->slotId, ids.at("hsm-token-one"));
  EXPECT_EQ(entry->slotId, slotBefore);
  EXPECT_EQ(std::string(entry->serial), hsmwin::toolSerial("hsm-token-one"));
  EXPECT_TRUE(hsmwin::toolLogin("hsm-token-one", vytest::kSoPin, true)) << "the administrator password";
  EXPECT_TRUE(hsmwin::toolLogin("hsm-token-one", getCTXDef_p())) << "the user PIN is the default start password";
  EXPECT_FALSE(hsmwin::toolLogin("hsm-token-one", vytest::kUserPin));
  // Saved at once, the slot written unsigned.
  EXPECT_NE(std::find(saved_.begin(), saved_.end(), "nick=hsm-token-one"), saved_.end());
  EXPECT_NE(std::find(saved_.begin(), saved_.end(), "slot=" + std::to_string(ids.at("hsm-token-one"))),
            saved_.end());
  EXPECT_TRUE(logged(0, "Выполнена инициализация HSM-токена 'hsm-token-one', '" + std::string(entry->tokenName)));
  for (const auto& [code, text] : log_) EXPECT_FALSE(hsmwin::contains(text, vytest::kSoPin)) << text;
  guitest::saveScreenshot(&form, "hsm_window_after_add");

  // A token in the list is not offered again.
  offered.clear();
  script.step("TSelDevForm", [&offered](QWidget* w) {
    auto* dev = static_cast<TSelDevForm*>(w);
    for (int i = 0; i < dev->list()->topLevelItemCount(); ++i)
      offered.push_back(dev->list()->topLevelItem(i)->text(1).toStdString());
    dev->reject();
  });
  form.actAddExecute();
  EXPECT_EQ(offered, (std::vector<std::string>{"vy-util-b"}));
  EXPECT_EQ(hsmTokenList().count(), 1);
}

TEST_F(HsmWindowTest, SlotNameOfAnotherEntryKeepsTheDialogOpen) {
  VY_ALONE_IN_A_PROCESS();
  TCHSMTokenDescriptor* alpha = listed("vy-util-a");
  TCHSMTokenDescriptor* beta = listed("vy-util-b");
  ASSERT_NE(alpha, nullptr);
  ASSERT_NE(beta, nullptr);
  alpha->setNick("Альфа");
  THSMTokensForm form;
  form.setup(true, "");
  hsmwin::ModalScript script;
  bool stillOpen = false;
  script.step("THsmTokenPropsDlg", [](QWidget* w) {
    fillProps(w, "  альфа ", vytest::kSoPin);
    static_cast<THsmTokenPropsDlg*>(w)->okButton()->click();
  });
  script.step("THsmTokenPropsDlg", [&stillOpen](QWidget* w) {
    stillOpen = true;
    fillProps(w, "line\x01break", vytest::kSoPin);
    static_cast<THsmTokenPropsDlg*>(w)->okButton()->click();
  });
  script.step("THsmTokenPropsDlg", [](QWidget* w) {
    fillProps(w, "beta", vytest::kSoPin);
    static_cast<THsmTokenPropsDlg*>(w)->okButton()->click();
  });
  script.answer(mrOk);
  script.answer(mrOk);
  EXPECT_TRUE(form.initializeToken(beta));
  EXPECT_TRUE(stillOpen);
  EXPECT_TRUE(script.stepsDone());
  ASSERT_EQ(script.messages.size(), 2u);
  EXPECT_EQ(script.messages[0], "Слот с названием 'альфа' уже присутствует в списке!");
  EXPECT_TRUE(hsmwin::contains(script.messages[1], "управляющие")) << script.messages[1];
  EXPECT_STREQ(beta->nick, "beta");
  EXPECT_EQ(hsmwin::toolSlots().count("beta"), 1u);
  EXPECT_TRUE(hsmwin::toolLogin("beta", getCTXDef_p()));
}

TEST_F(HsmWindowTest, TokenWithKeysIsRefusedUnderOnlyEmptyTokens) {
  VY_ALONE_IN_A_PROCESS();
  int status = 0;
  guitest::runCommand(std::string("pkcs11-tool --module ") + hsmwin::kSoftHsm +
                          " --token-label vy-util-b --login --pin " + vytest::kUserPin +
                          " --keypairgen --key-type EC:prime256v1 --id 4242 --label k >/dev/null 2>&1",
                      &status);
  ASSERT_EQ(status, 0);
  TCHSMTokenDescriptor* entry = listed("vy-util-b");
  ASSERT_NE(entry, nullptr);
  THSMTokensForm form;
  form.setup(true, "");
  {
    registerCFGMacro("onlyEmptyTokens", "yes");
    hsmwin::ModalScript script;
    script.answer(mrOk);
    EXPECT_EQ(form.checkBeforeInit(entry), vyrc::kCancelled);
    EXPECT_FALSE(form.initializeToken(entry));
    ASSERT_EQ(script.messages.size(), 2u);
    EXPECT_EQ(script.messages[0], "Выбранный HSM-токен " + std::string(entry->tokenName) +
                                      " уже содержит ключи, сгенерированые другой программой/системой! ");
    EXPECT_TRUE(script.unexpected.empty()) << "no properties dialog: " << script.unexpected.front();
  }
  {
    // Without the setting the user is warned and may refuse.
    registerCFGMacro("onlyEmptyTokens", "no");
    hsmwin::ModalScript script;
    script.answer(mrNo);
    EXPECT_FALSE(form.initializeToken(entry));
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_TRUE(hsmwin::contains(script.messages[0], "Программа обнаружила действующий сертификат"));
    EXPECT_TRUE(script.unexpected.empty()) << script.unexpected.front();
  }
  EXPECT_STREQ(entry->nick, "vy-util-b");
  EXPECT_TRUE(hsmwin::toolLogin("vy-util-b", vytest::kUserPin)) << "the token is untouched";
  EXPECT_TRUE(saved_.empty());
}

TEST_F(HsmWindowTest, UnlockIsRefusedForAnUnblockedTokenAndSetsTheNewPinOfABlockedOne) {
  VY_ALONE_IN_A_PROCESS();
  TCHSMTokenDescriptor* entry = listed("vy-util-a");
  ASSERT_NE(entry, nullptr);
  THSMTokensForm form;
  form.setup(true, "");
  {
    hsmwin::ModalScript script;
    EXPECT_FALSE(form.resetUserPin(entry));
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0], TCString::format("HSM-токен 'vy-util-a',id:%X, не был блокирован и не нуждается в "
                                                   "сбросе пользовательского пароля!",
                                                   entry->slotId)
                                      .str());
    EXPECT_TRUE(script.unexpected.empty()) << "no password is asked for: " << script.unexpected.front();
  }
  // SoftHSM2 never blocks a PIN: the HSM module reports it blocked.
  auto flags = hsmwin::forwardEntry<void (*)(CK_FLAGS, CK_FLAGS)>("fwd_token_flags");
  ASSERT_NE(flags, nullptr);
  flags(CKF_USER_PIN_LOCKED, 0);
  hsmwin::ModalScript script;
  std::string heading;
  script.step("THsmTokenUnlockDlg", [&heading](QWidget* w) {
    auto* dlg = static_cast<THsmTokenUnlockDlg*>(w);
    heading = dlg->heading()->text().toStdString();
    struct Fill {
      const char *admin, *fresh, *confirm;
      bool enabled;
    };
    for (const Fill& f : {Fill{"", "n1", "n1", false}, Fill{"a", "", "", false}, Fill{"a", "n1", "n2", false},
                          Fill{"a", " n1", "n1 ", true}}) {
      dlg->adminEdit()->setText(f.admin);
      dlg->newPasswordEdit()->setText(f.fresh);
      dlg->confirmEdit()->setText(f.confirm);
      EXPECT_EQ(dlg->okButton()->isEnabled(), f.enabled) << f.admin << "/" << f.fresh << "/" << f.confirm;
    }
    dlg->adminEdit()->setText(vytest::kSoPin);
    dlg->newPasswordEdit()->setText("fresh-pin-5");
    dlg->confirmEdit()->setText("fresh-pin-5");
    guitest::saveScreenshot(dlg, "hsm_unlock_dialog");
    dlg->okButton()->click();
  });
  EXPECT_TRUE(form.resetUserPin(entry));
  flags(0, 0);
  EXPECT_TRUE(script.stepsDone());
  EXPECT_TRUE(script.messages.empty()) << script.messages.front();
  EXPECT_EQ(heading, TCString::format("Разблокирование пароля HSM-токена 'vy-util-a',id:%X", entry->slotId).str());
  EXPECT_TRUE(hsmwin::toolLogin("vy-util-a", "fresh-pin-5"));
  EXPECT_FALSE(hsmwin::toolLogin("vy-util-a", vytest::kUserPin));
  EXPECT_TRUE(logged(0, TCString::format("Выполнено успешно разблокирование HSM-токена 'vy-util-a', id:%X",
                                         entry->slotId)
                            .str()));
  for (const auto& [code, text] : log_) {
    EXPECT_FALSE(hsmwin::contains(text, "fresh-pin-5")) << text;
    EXPECT_FALSE(hsmwin::contains(text, vytest::kSoPin)) << text;
  }
  EXPECT_TRUE(saved_.empty()) << "an unlock does not save the list";
}

TEST_F(HsmWindowTest, RemoveExportAndCloseSessions) {
  VY_ALONE_IN_A_PROCESS();
  TCHSMTokenDescriptor* a = listed("vy-util-a");
  TCHSMTokenDescriptor* b = listed("vy-util-b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  THSMTokensForm form;
  form.setup(true, "");
  form.show();
  ASSERT_EQ(form.list()->topLevelItemCount(), 2);
  EXPECT_FALSE(form.action("actDelete")->isEnabled()) << "nothing selected";
  guitest::saveScreenshot(&form, "hsm_window_two_tokens");

  // Export: one line a token, checked against pkcs11-tool's serials and slots.
  const std::string file = guitest::tempRoot() + "/hsm-register.txt";
  ASSERT_TRUE(form.exportList(file.c_str()));
  const auto ids = hsmwin::toolSlots();
  std::string expected;
  for (const char* label : {"vy-util-a", "vy-util-b"})
    expected += TCString::format("name=HSM_SL%lX; caption=%s; serial=%s; slot=%lu\n", ids.at(label), label,
                                 hsmwin::toolSerial(label).c_str(), ids.at(label))
                    .str();
  EXPECT_EQ(vytest::FileText(file), expected);

  // Closing every session of the slot ends a session opened on it.
  TCP11Slots hsmSlots;
  P11GetLibs().getSlotList(hsmSlots, vytest::kHsmKind, nullptr, 0);
  TCP11Token open;
  ASSERT_EQ(open.open(vytest::kUserPin, hsmSlots.byLabel("vy-util-b")), 0u);
  EXPECT_FALSE(open.needsLogin(false));
  form.selectEntry(b);
  EXPECT_TRUE(form.action("actCloseAll")->isEnabled());
  form.actCloseAllExecute();
  EXPECT_TRUE(open.needsLogin(false));
  EXPECT_EQ(open.lastResult(), static_cast<uint32_t>(CKR_SESSION_HANDLE_INVALID));

  // Removing: No keeps the entry, Yes removes it, saves the list and logs.
  form.selectEntry(a);
  {
    hsmwin::ModalScript script;
    script.answer(mrNo);
    form.actDeleteExecute();
    EXPECT_EQ(script.messages, (std::vector<std::string>{"Удалить HSM-токен 'vy-util-a' из спика используемых ЦСК?"}));
    EXPECT_EQ(hsmTokenList().count(), 2);
  }
  hsmwin::ModalScript script;
  script.answer(mrYes);
  form.actDeleteExecute();
  ASSERT_EQ(hsmTokenList().count(), 1);
  EXPECT_EQ(hsmTokenList().at(0), b);
  EXPECT_EQ(form.list()->topLevelItemCount(), 1);
  EXPECT_EQ(saved_.size(), 11u);
  EXPECT_EQ(saved_[1], "count=1");
  EXPECT_TRUE(logged(0, "HSM-токен 'vy-util-a' исключен из списка используемых ЦСК"));
  EXPECT_TRUE(hsmwin::toolLogin("vy-util-a", vytest::kUserPin)) << "the token itself is untouched";
}

// The hidden "Создать" initialises SoftHSM's free slot as a new token and lists it.
TEST_F(HsmWindowTest, NewTokenFromTheFreeSlot) {
  VY_ALONE_IN_A_PROCESS();
  THSMTokensForm form;
  form.setup(true, "");
  hsmwin::ModalScript script;
  script.step("THsmTokenPropsDlg", [](QWidget* w) {
    fillProps(w, "hsm-fresh", "admin-fresh-3");
    static_cast<THsmTokenPropsDlg*>(w)->okButton()->click();
  });
  form.action("actNew")->trigger();
  EXPECT_TRUE(script.stepsDone());
  EXPECT_TRUE(script.messages.empty()) << script.messages.front();
  ASSERT_EQ(hsmTokenList().count(), 1);
  const TCHSMTokenDescriptor* entry = hsmTokenList().at(0);
  EXPECT_STREQ(entry->nick, "hsm-fresh");
  const auto ids = hsmwin::toolSlots();
  ASSERT_EQ(ids.count("hsm-fresh"), 1u);
  // SoftHSM2 numbers the new token's slot anew only when it is loaded again:
  // in this process the slot keeps its number.
  TCP11Slots hsmSlots;
  P11GetLibs().getSlotList(hsmSlots, vytest::kHsmKind, nullptr, 0);
  ASSERT_NE(hsmSlots.byLabel("hsm-fresh"), nullptr);
  EXPECT_EQ(entry->slotId, hsmSlots.byLabel("hsm-fresh")->slotId());
  EXPECT_STREQ(entry->tokenName, hsmSlots.byLabel("hsm-fresh")->getTokenName());
  EXPECT_EQ(std::string(entry->serial), hsmwin::toolSerial("hsm-fresh"));
  EXPECT_TRUE(hsmwin::toolLogin("hsm-fresh", "admin-fresh-3", true));
  EXPECT_TRUE(hsmwin::toolLogin("hsm-fresh", getCTXDef_p()));
  EXPECT_NE(std::find(saved_.begin(), saved_.end(), "nick=hsm-fresh"), saved_.end());
}

// Viewing: a token without certificates says so; one certificate (made by
// openssl, written by pkcs11-tool) opens in the object view.
TEST_F(HsmWindowTest, ViewShowsTheTokenCertificate) {
  VY_ALONE_IN_A_PROCESS();
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  TCHSMTokenDescriptor* entry = listed("vy-util-b");
  ASSERT_NE(entry, nullptr);
  THSMTokensForm form;
  form.setup(false, "");
  form.selectEntry(entry);
  {
    hsmwin::ModalScript script;
    script.answer(mrOk);
    form.actViewExecute();
    EXPECT_EQ(script.messages, (std::vector<std::string>{"Ошибка загрузки списка сертификатов из выбранного токена!"}));
  }
  const std::string der = guitest::tempRoot() + "/hsm-view.der";
  int status = 0;
  guitest::runCommand("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=hsm-view "
                      "-days 1 -keyout /dev/null -outform DER -out " + der + " >/dev/null 2>&1",
                      &status);
  ASSERT_EQ(status, 0);
  guitest::runCommand(std::string("pkcs11-tool --module ") + hsmwin::kSoftHsm + " --token-label vy-util-b --login --pin " +
                          vytest::kUserPin + " --write-object " + der + " --type cert --id 01 --label c >/dev/null 2>&1",
                      &status);
  ASSERT_EQ(status, 0);
  hsmwin::ModalScript script;
  std::string title;
  script.step("TCViewVyX509BaseForm", [&title](QWidget* w) {
    title = w->windowTitle().toStdString();
    static_cast<QDialog*>(w)->reject();
  });
  form.actViewExecute();
  EXPECT_TRUE(script.stepsDone());
  EXPECT_TRUE(hsmwin::contains(title, "hsm-view")) << title;
  EXPECT_TRUE(script.messages.empty());
}

TEST_F(HsmWindowTest, LocationFrameChoosesATokenInTheWindow) {
  VY_ALONE_IN_A_PROCESS();
  TCHSMTokenDescriptor* entry = listed("vy-util-b");
  ASSERT_NE(entry, nullptr);
  const std::string tokenName = entry->tokenName;
  mediaOptions = kMediaHsmOnOpen | kMediaHsmOnSave | kMediaHsmWindow;
  TCtxPtromptFrame frame;
  frame.fillKinds();
  frame.setKind('$');
  hsmwin::ModalScript script;
  bool managed = true;
  script.step("THSMTokensForm", [&managed](QWidget* w) {
    auto* form = static_cast<THSMTokensForm*>(w);
    managed = !form->managePanel()->isHidden() || form->action("actAdd")->isVisible();
    form->list()->topLevelItem(0)->setSelected(true);
    guitest::saveScreenshot(form, "hsm_window_choose");
    form->action("actOk")->trigger();
  });
  frame.Button3Click();
  EXPECT_TRUE(script.stepsDone());
  EXPECT_FALSE(managed) << "an open prompt does not manage the list";
  EXPECT_EQ(frame.getPathText().toStdString(), "$:" + tokenName);
  EXPECT_TRUE(script.messages.empty());

  // Managing: choosing a token other than the one just initialised asks first; No takes it as it is.
  TCString chosen;
  script.step("THSMTokensForm", [](QWidget* w) {
    auto* form = static_cast<THSMTokensForm*>(w);
    form->list()->topLevelItem(0)->setSelected(true);
    form->action("actOk")->trigger();
  });
  script.answer(mrNo);
  EXPECT_TRUE(selectHSMToken(chosen, true, ""));
  EXPECT_EQ(chosen, TCString("$:" + tokenName));
  ASSERT_EQ(script.messages.size(), 1u);
  EXPECT_EQ(script.messages[0], "Выполнить инициализацию носителя 'vy-util-b' перед генерацией новых ключей?");

  // Without the window's media option the device list is shown instead.
  mediaOptions = kMediaHsmOnOpen | kMediaHsmOnSave;
  bool deviceList = false;
  script.step("TSelDevForm", [&deviceList](QWidget* w) {
    deviceList = true;
    static_cast<QDialog*>(w)->reject();
  });
  frame.Button3Click();
  EXPECT_TRUE(deviceList);
  EXPECT_TRUE(script.unexpected.empty()) << script.unexpected.front();
}

// The program installs no list hooks: the window never appears.
TEST(HsmWindowBare, EmptyListWithoutHooksShowsNoWindow) {
  hsmTokenList().freeAll();
  hsmTokenList().setHooks(nullptr, nullptr, nullptr);
  hsmwin::ModalScript script;
  TCString name("$:");
  EXPECT_FALSE(selectHSMToken(name, true, "label"));
  EXPECT_EQ(name, TCString("$:"));
  EXPECT_TRUE(script.unexpected.empty()) << script.unexpected.front();
  EXPECT_TRUE(script.messages.empty());
}

// Ctrl+Alt+1 and Ctrl+Alt+2 put no password anywhere.
TEST(HsmWindowBare, HiddenPasswordKeysChangeNothing) {
  TCHSMTokenDescriptor entry;
  entry.setNick("keys");
  entry.setTokenName("HSM_SL1");
  const TCSecret defaultPassword = rtlDefaultStartPassword();
  const std::string secret = defaultPassword.c_str();
  ASSERT_FALSE(secret.empty());
  THsmTokenPropsDlg props(&entry);
  props.show();
  THsmTokenUnlockDlg unlock(&entry);
  unlock.show();
  for (QWidget* target : std::initializer_list<QWidget*>{&props, props.passwordEdit(), props.confirmEdit(), &unlock,
                                                         unlock.adminEdit(), unlock.newPasswordEdit()}) {
    for (Qt::Key key : {Qt::Key_1, Qt::Key_2, Qt::Key_3}) QTest::keyClick(target, key, Qt::ControlModifier | Qt::AltModifier);
  }
  for (QLineEdit* e : {props.passwordEdit(), props.confirmEdit(), unlock.adminEdit(), unlock.newPasswordEdit(),
                       unlock.confirmEdit()})
    EXPECT_FALSE(hsmwin::contains(e->text().toStdString(), secret)) << e->objectName().toStdString();
  EXPECT_FALSE(unlock.okButton()->isEnabled());
  EXPECT_EQ(props.slotNameEdit()->getUCTextValue(), QString("keys"));
  EXPECT_EQ(props.tokenNameEdit()->text(), QString("HSM_SL1"));
  EXPECT_TRUE(props.tokenNameEdit()->isReadOnly());
  props.tmr1Timer();
  EXPECT_EQ(props.layoutIndicator()->text().size(), 3);
  guitest::saveScreenshot(&props, "hsm_token_props");
}

// The token's label is the token's text: the unlock dialog shows markup in
// it as its characters, never as markup.
TEST(HsmWindowBare, UnlockDialogShowsTheTokenLabelAsItsCharacters) {
  TCHSMTokenDescriptor entry;
  entry.setNick("<b>bold</b> &amp; <img src=x>");
  entry.setTokenName("HSM_SL1");
  THsmTokenUnlockDlg unlock(&entry);
  unlock.show();
  QLabel* heading = unlock.heading();
  EXPECT_EQ(heading->textFormat(), Qt::PlainText);
  EXPECT_TRUE(heading->text().contains("'<b>bold</b> &amp; <img src=x>'")) << heading->text().toStdString();
  guitest::saveScreenshot(&unlock, "hsm_token_unlock_markup");
}

// Clearing the dialogs' PIN fields overwrites the texts the fields held, as
// every password field of the program does, before the fields are emptied.
TEST(HsmWindowBare, PinFieldsAreWipedWhenCleared) {
  TCHSMTokenDescriptor entry;
  entry.setNick("wipe");
  entry.setTokenName("HSM_SL1");
  THsmTokenPropsDlg props(&entry);
  THsmTokenUnlockDlg unlock(&entry);
  const std::vector<QLineEdit*> propsEdits{props.passwordEdit(), props.confirmEdit()};
  const std::vector<QLineEdit*> unlockEdits{unlock.adminEdit(), unlock.newPasswordEdit(), unlock.confirmEdit()};
  struct Dialog {
    const char* name;
    std::vector<QLineEdit*> edits;
    std::function<void()> clear;
  } dialogs[] = {{"props", propsEdits, [&props] { props.clearPasswords(); }},
                 {"unlock", unlockEdits, [&unlock] { unlock.clearPasswords(); }}};
  for (const Dialog& d : dialogs) {
    SCOPED_TRACE(d.name);
    // Copies that share the fields' buffers see what happens to them.
    std::vector<QString> held;
    for (QLineEdit* e : d.edits) {
      e->setText("pin-1234");
      held.push_back(e->text());
    }
    d.clear();
    for (size_t i = 0; i < d.edits.size(); ++i) {
      EXPECT_TRUE(d.edits[i]->text().isEmpty()) << d.edits[i]->objectName().toStdString();
      EXPECT_EQ(held[i].size(), 8);
      EXPECT_FALSE(held[i].contains("pin")) << d.edits[i]->objectName().toStdString();
      EXPECT_EQ(held[i].count(QChar(0)), 8) << d.edits[i]->objectName().toStdString();
    }
  }
}

// Initialising a token runs off the GUI thread: while the module takes its
// time the windows stay live under a progress window without Cancel, and the
// token and the list come out as before.
TEST_F(HsmWindowTest, InitialisationKeepsTheWindowsLive) {
  VY_ALONE_IN_A_PROCESS();
  THSMTokensForm form;
  form.setup(true, "");
  form.show();
  hsmwin::ModalScript script;
  script.step("THsmTokenPropsDlg", [](QWidget* w) {
    fillProps(w, "hsm-held", "admin-held-4");
    static_cast<THsmTokenPropsDlg*>(w)->okButton()->click();
  });
  const HeldRun run = runHeld("C_InitToken", [&form] { form.action("actNew")->trigger(); }, "hsm_init_progress");
  EXPECT_GE(run.ticks, 5) << "the event loop ran while the token was being initialised";
  EXPECT_EQ(run.text, "Инициализация HSM-токена");
  EXPECT_FALSE(run.cancelShown) << "a PKCS#11 call cannot be abandoned half-way";
  EXPECT_EQ(runningProgressForm(), nullptr);
  EXPECT_TRUE(script.stepsDone());
  EXPECT_TRUE(script.unexpected.empty()) << script.unexpected.front();
  EXPECT_TRUE(script.messages.empty()) << script.messages.front();
  ASSERT_EQ(hsmTokenList().count(), 1);
  EXPECT_STREQ(hsmTokenList().at(0)->nick, "hsm-held");
  EXPECT_TRUE(hsmwin::toolLogin("hsm-held", "admin-held-4", true));
  EXPECT_TRUE(hsmwin::toolLogin("hsm-held", getCTXDef_p()));
  EXPECT_NE(std::find(saved_.begin(), saved_.end(), "nick=hsm-held"), saved_.end());
}

// Reading a token (its certificates, the check of a chosen token, the device
// list) and closing its sessions run off the GUI thread as well; their outcome reaches the user
// as before.
TEST_F(HsmWindowTest, TokenReadsKeepTheWindowsLive) {
  VY_ALONE_IN_A_PROCESS();
  TCHSMTokenDescriptor* entry = listed("vy-util-b");
  ASSERT_NE(entry, nullptr);
  THSMTokensForm form;
  form.setup(true, "");
  form.show();
  form.selectEntry(entry);
  struct Case {
    const char* what;
    const char* function;
    const char* text;
    std::function<void(hsmwin::ModalScript&)> action;
    std::vector<std::string> messages;
  };
  TCStringList devices;
  devices.add(entry->tokenName);
  const std::string chosenTokenText =
      "Ошибка загрузки сертификата из выбранного HSM-токена " + std::string(entry->tokenName) + "!";
  const Case cases[] = {
      {"view", "C_FindObjectsInit", "Загрузка сертификатов из HSM-токена", [&form](hsmwin::ModalScript&) { form.actViewExecute(); },
       {"Ошибка загрузки списка сертификатов из выбранного токена!"}},
      {"close sessions", "C_CloseAllSessions", "Закрытие сессий HSM-токена", [&form](hsmwin::ModalScript&) { form.actCloseAllExecute(); },
       {}},
      {"device check", "C_FindObjectsInit", "Проверка содержимого HSM-токена",
       [&devices](hsmwin::ModalScript& script) {
         // The token is chosen, refused (the message) and the list closed.
         script.step("TSelDevForm", [](QWidget* w) {
           auto* dev = static_cast<TSelDevForm*>(w);
           dev->list()->topLevelItem(0)->setSelected(true);
           dev->selectButton()->click();
         });
         script.step("TSelDevForm", [](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
         TCString name("$");
         EXPECT_FALSE(chooseDevice(devices, name)) << "a token without a certificate is refused";
       },
       {chosenTokenText}},
      {"device list", "C_GetSlotList", "Поиск подключенных носителей",
       [](hsmwin::ModalScript& script) {
         // The location frame lists the HSM kind's devices (without the HSM window).
         mediaOptions = kMediaHsmOnOpen | kMediaHsmOnSave;
         TCtxPtromptFrame frame;
         frame.fillKinds();
         frame.setKind('$');
         int listed = 0;
         script.step("TSelDevForm", [&listed](QWidget* w) {
           listed = static_cast<TSelDevForm*>(w)->list()->topLevelItemCount();
           static_cast<QDialog*>(w)->reject();
         });
         frame.Button3Click();
         EXPECT_GE(listed, 2) << "the tokens are listed as before";
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hsmwin::ModalScript script;
    script.answer(mrOk);
    const HeldRun run =
        runHeld(c.function, [&c, &script] { c.action(script); }, std::string("hsm_progress_") + c.function);
    EXPECT_GE(run.ticks, 5) << "the event loop ran while the token was read";
    EXPECT_EQ(run.text, c.text);
    EXPECT_FALSE(run.cancelShown);
    EXPECT_EQ(runningProgressForm(), nullptr);
    EXPECT_TRUE(script.stepsDone());
    EXPECT_EQ(script.messages, c.messages);
    EXPECT_TRUE(script.unexpected.empty()) << script.unexpected.front();
  }
}
