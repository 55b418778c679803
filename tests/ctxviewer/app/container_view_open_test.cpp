// Opening a container through the password prompt into the container view
// (a wrong password hides the pages, a cancel changes nothing) and "Сохранить
// как" in the prompt's save mode, checked by openssl pkcs12 (old password
// refused); next keys whose certificate is valid take effect at the open;
// writes of the container run under the progress window and land whole.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <openssl/bio.h>
#include <openssl/pem.h>

#include <QElapsedTimer>
#include <QLabel>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "container_view_fixture.h"
#include "core/container/keys_context.h"
#include "core/keys/gen_params.h"
#include "core/keys/private_evp_key.h"
#include "core/records/identifier.h"
#include "core/x509/x509_cert.h"
#include "ctxviewer/app/TCtxPtromptFrame.h"
#include "ctxviewer/app/TNctxLoadPaswordPrompt.h"
#include "ctxviewer/app/TViewPrivatesFrame.h"
#include "ctxviewer/framework/MakePasswordForm.h"
#include "ctxviewer/framework/ProgressForm.h"
#include "ctxviewer/progress_watch.h"
#include "rtl/files.h"
#include "tests/support/file_contents.h"

namespace {
namespace containeropentest {

constexpr const char* kOpenPassword = "Open-Pass-1234";

// Answers the next prompt with a path and a password (OK), or cancels it.
void answerPrompt(const std::string& path, const char* password, bool ok, const std::string& shot = {}) {
  guitest::onModalOf("TNctxLoadPaswordPrompt", [path, password, ok, shot](QWidget* w) {
    auto* p = static_cast<TNctxLoadPaswordPrompt*>(w);
    p->frame()->setPathText(QString::fromStdString(path));
    p->passwordEdit()->setText(QString::fromUtf8(password));
    p->Timer1Timer();
    if (!shot.empty()) guitest::saveScreenshot(p, shot);
    if (ok) p->okButton()->click();
    else p->cancelButton()->click();
  });
}

class ContainerOpenTest : public viewtest::KindTest {
 protected:
  void SetUp() override {
    viewtest::KindTest::SetUp();
    if (!made()) return;
    file_ = pki_->pki.path("open.pfx");
    ASSERT_TRUE(pki_->pki.ok("openssl pkcs12 -export -in " + pki_->pki.pem("user") + " -inkey " + pki_->pki.key("user") +
                             " -certfile " + pki_->pki.pem("ca") + " -passout pass:" + kOpenPassword + " -out " + file_));
  }
};

// Counts the message forms shown while it lives, closing each.
class MessageCounter {
 public:
  MessageCounter() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* m = qobject_cast<TMessageViewForm*>(QApplication::activeModalWidget())) {
        texts_.push_back(m->textLabel()->text());
        m->done(mrOk);
      }
    });
    timer_.start();
  }
  const std::vector<QString>& texts() const { return texts_; }

 private:
  QTimer timer_;
  std::vector<QString> texts_;
};

using NextKeysTest = viewtest::KindTest;

// The file layer's pause inside an atomic write (its temporary file written,
// the target not yet replaced): while held, a writer of the target stands
// there. Other files (the windows' settings) are written as they come.
std::atomic<bool> gHoldWrites{false};
std::atomic<int> gHeldWrites{0};
std::string gHeldTempPrefix;  // the temporary files of the target begin so
std::atomic<bool> gFailTargetRename{false};
std::atomic<int> gTargetWrites{0};  // every write of the target, held or not
void holdWrite(const char* tempPath) {
  if (std::string(tempPath).rfind(gHeldTempPrefix, 0) != 0) return;
  ++gTargetWrites;
  // The rename that would put the target's new content in place fails.
  if (gFailTargetRename.exchange(false)) rtlFailNextFileOp(TFileFault::Rename);
  if (!gHoldWrites.load()) return;
  ++gHeldWrites;
  while (gHoldWrites.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// What the GUI thread saw while a container write of the action stood held.
struct HeldWrite {
  int ticks = 0;  // timer turns while the write stood held
  std::string text;
  bool cancelShown = true;
  std::string targetWhileHeld;  // the target file's content then
  int writes = 0;               // the whole-file writes of the target
};

void watchWritesOf(const std::string& target) {
  const size_t slash = target.rfind('/');
  gHeldTempPrefix = target.substr(0, slash + 1) + "." + target.substr(slash + 1);
  rtlSetAtomicWritePause(&holdWrite);
}

// Runs the action with the rename of the target's next write failing; the
// text of the message it shows.
QString runWithFailedRename(const std::string& target, const std::function<void()>& action) {
  QString told;
  viewtest::answerMessage(mrOk, &told);
  watchWritesOf(target);
  gFailTargetRename = true;
  action();
  rtlSetAtomicWritePause(nullptr);
  rtlFailNextFileOp(TFileFault::None);
  return told;
}

HeldWrite runWithHeldWrite(const std::string& target, const std::function<void()>& action, const std::string& shot) {
  HeldWrite held;
  watchWritesOf(target);
  gTargetWrites = 0;
  gHeldWrites = 0;
  gHoldWrites = true;
  {
    const guitest::ProgressWatch watch([] { return gHeldWrites.load() > 0; }, 5, shot, [&](TCProgressForm*) {
      held.targetWhileHeld = vytest::FileText(target);
      gHoldWrites = false;
    });
    action();
    held.ticks = watch.ticks();
    held.text = watch.text();
    held.cancelShown = watch.cancelShown();
  }
  gHoldWrites = false;
  rtlSetAtomicWritePause(nullptr);
  held.writes = gTargetWrites.load();
  return held;
}

}  // namespace containeropentest
}  // namespace

using containeropentest::ContainerOpenTest;
using containeropentest::HeldWrite;
using containeropentest::NextKeysTest;

// A container with next signing keys whose certificate (made by openssl for
// the next key's public key) is already valid: the open puts them into
// effect once, with its message; openssl then finds only the new key.
TEST_P(NextKeysTest, DueNextKeysTakeEffectAtOpen) {
  pkitest::TestPki& pki = pki_->pki;
  // Made without a CSP, which would put the keys into effect as soon as
  // their certificate is registered.
  TCBaseUserKeysContext maker;
  ASSERT_EQ(maker.load(file_.c_str(), "pw"), 0u);
  TVyX509GenParams params;
  params.setECDSANamedCurve(NID_X9_62_prime256v1);
  ASSERT_EQ(maker.generateNewSignKeys(&params, nullptr), 0u);
  TCPrivateEVPKey* next = maker.newSignKey();
  ASSERT_NE(next, nullptr);
  const TCIdentifier nextId = next->keyID();
  BIO* bio = BIO_new_file(pki.path("next.pub").c_str(), "w");
  ASSERT_NE(bio, nullptr);
  PEM_write_bio_PUBKEY(bio, next->get());
  BIO_free(bio);
  // The same key usage as the current certificate; valid from now and longer than it.
  pki.write("next.cnf", std::string("[ext]\n") + pkitest::kLeafEnciphermentExts);
  ASSERT_TRUE(pki.ok("openssl x509 -new -force_pubkey " + pki.path("next.pub") + " -subj '/CN=Next Owner' -CA " +
                     pki.pem("ca") + " -CAkey " + pki.key("ca") + " -days 60 -set_serial 4660 -extfile " +
                     pki.path("next.cnf") + " -extensions ext -outform DER -out " + pki.path("next.der")));
  const std::string der = vytest::FileText(pki.path("next.der"));
  ASSERT_FALSE(der.empty());
  ASSERT_EQ(maker.addCertificate(der.data(), static_cast<unsigned>(der.size())), 0u);
  ASSERT_NE(maker.getSelfNewCrtBuff(), nullptr);
  ASSERT_EQ(maker.save(file_.c_str(), "pw"), 0u);
  auto keyCount = [&] {
    const std::string info = pki.output("openssl pkcs12 -info -nodes -passin pass:pw -in " + file_ + " 2>&1");
    int n = 0;
    for (size_t at = info.find("BEGIN PRIVATE KEY"); at != std::string::npos; at = info.find("BEGIN PRIVATE KEY", at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(keyCount(), 2) << "the current and the next key";

  TViewPrivatesFrame frame;
  frame.resize(852, 609);
  frame.show();
  std::vector<QString> texts;
  {
    containeropentest::MessageCounter messages;
    ASSERT_EQ(frame.finishOpen(frame.csp()->load(file_.c_str(), "pw")), 0u);
    texts = messages.texts();
  }
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], QString::fromUtf8("Очередные ключи владельца \"Next Owner\" успешно введены в действие."));
  // The new certificate is the current one; no next page remains.
  ASSERT_NE(frame.pageObject(1), nullptr);
  EXPECT_STREQ(frame.pageObject(1)->commonName().c_str(), "Next Owner");
  EXPECT_EQ(frame.pageObject(3), nullptr);
  EXPECT_TRUE(frame.pages()->tabText(0).startsWith(QString::fromUtf8("Действующий сертификат")));
  guitest::saveScreenshot(&frame, std::string("container_view_next_keys_active_") + GetParam());

  // openssl: one key left, the next key's.
  EXPECT_EQ(keyCount(), 1);
  const std::string left =
      pki.output("openssl pkcs12 -nocerts -nodes -passin pass:pw -in " + file_ + " | openssl pkey -pubout");
  EXPECT_EQ(left, vytest::FileText(pki.path("next.pub")));
  TVyX509Csp again;
  ASSERT_EQ(again.load(file_.c_str(), "pw"), 0u);
  EXPECT_EQ(again.container()->newKeys().getCount(), 0);
  ASSERT_NE(again.container()->activeSignKey(), nullptr);
  EXPECT_TRUE(again.container()->activeSignKey()->keyID() == nextId);

  // A second open has nothing left to activate.
  TViewPrivatesFrame second;
  second.show();
  {
    containeropentest::MessageCounter messages;
    ASSERT_EQ(second.finishOpen(second.csp()->load(file_.c_str(), "pw")), 0u);
    EXPECT_TRUE(messages.texts().empty());
  }
  ASSERT_NE(second.pageObject(1), nullptr);
  EXPECT_STREQ(second.pageObject(1)->commonName().c_str(), "Next Owner");
}

INSTANTIATE_TEST_SUITE_P(Kinds, NextKeysTest, ::testing::Values("ec"));

TEST_P(ContainerOpenTest, OpenThroughThePromptAndSaveAs) {
  TViewPrivatesFrame frame;
  frame.resize(852, 609);
  frame.show();
  // Cancel: nothing changes.
  containeropentest::answerPrompt(file_, containeropentest::kOpenPassword, false);
  EXPECT_EQ(frame.openContainer(), 0xC0800024u);
  EXPECT_TRUE(frame.pages()->isHidden());
  // A wrong password: reported, the pages stay hidden.
  QString error;
  guitest::onModalOf("TNctxLoadPaswordPrompt", [&](QWidget* w) {
    auto* p = static_cast<TNctxLoadPaswordPrompt*>(w);
    p->frame()->setPathText(QString::fromStdString(file_));
    p->passwordEdit()->setText("Wrong-Pass-99");
    p->Timer1Timer();
    viewtest::answerMessage(mrOk, &error);
    p->okButton()->click();
  });
  EXPECT_EQ(frame.openContainer(), 0xC0800018u);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(frame.pages()->isHidden());
  // The right one: the pages show the owner.
  containeropentest::answerPrompt(file_, containeropentest::kOpenPassword, true,
                                  std::string("container_view_open_prompt_") + GetParam());
  ASSERT_EQ(frame.openContainer(), 0u);
  EXPECT_FALSE(frame.pages()->isHidden());
  EXPECT_TRUE(frame.pages()->tabText(0).startsWith(QString::fromUtf8("Действующий сертификат")));
  guitest::saveScreenshot(&frame, std::string("container_view_opened_") + GetParam());

  // "Сохранить как" into a new file under a new password, typed in the
  // prompt and confirmed in the new-password form, which states the rule.
  const std::string copy = pki_->pki.path("copy.pfx");
  containeropentest::answerPrompt(copy, "Copy-Pass-5678", true);
  QString rule;
  guitest::onModalOf("TMakePasswordForm", [&rule](QWidget* w) {
    auto* form = static_cast<TMakePasswordForm*>(w);
    rule = form->ruleText()->text();
    form->passwordConfirm()->setText("Copy-Pass-5678");
    form->saveButton()->click();
  });
  frame.action("actSave")->trigger();
  EXPECT_FALSE(rule.isEmpty());
  std::string info;
  EXPECT_TRUE(csptest::opensslTakesPassword(GetParam(), copy, "pass:Copy-Pass-5678", &info)) << info;
  EXPECT_FALSE(csptest::opensslTakesPassword(GetParam(), copy, std::string("pass:") + containeropentest::kOpenPassword, &info))
      << info;
  TVyX509Csp again;
  EXPECT_EQ(again.load(copy.c_str(), "Copy-Pass-5678"), 0u);
  EXPECT_STREQ(again.commonName().c_str(), viewtest::kMarkupName);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ContainerOpenTest, ::testing::Values("ec", pkitest::kDstuKind));

// Writing the container (Save As into a new file, a new password) runs off
// the GUI thread under a progress window without Cancel: while the write
// stands the windows stay live and the target keeps its old content; then
// the file lands whole and the user hears as before. A failed write leaves
// no file and is reported.
TEST_P(ContainerOpenTest, WritesKeepTheWindowsLiveAndLandWhole) {
  TViewPrivatesFrame frame;
  frame.resize(852, 609);
  frame.show();
  ASSERT_EQ(frame.finishOpen(frame.csp()->load(file_.c_str(), containeropentest::kOpenPassword)), 0u);
  auto confirmPassword = [](const char* password) {
    guitest::onModalOf("TMakePasswordForm", [password](QWidget* w) {
      auto* form = static_cast<TMakePasswordForm*>(w);
      form->passwordEdit()->setText(password);
      form->passwordConfirm()->setText(password);
      form->saveButton()->click();
    });
  };

  const std::string copy = pki_->pki.path("held-copy.pfx");
  containeropentest::answerPrompt(copy, "Copy-Pass-5678", true);
  confirmPassword("Copy-Pass-5678");
  HeldWrite held = containeropentest::runWithHeldWrite(
      copy, [&frame] { frame.action("actSave")->trigger(); }, std::string("container_save_progress_") + GetParam());
  EXPECT_GE(held.ticks, 5) << "the event loop ran while the container was written";
  EXPECT_EQ(held.text, "Запись контейнера");
  EXPECT_FALSE(held.cancelShown) << "a write is never abandoned half-way";
  EXPECT_EQ(held.targetWhileHeld, "") << "no part of the new file before it is whole";
  EXPECT_EQ(held.writes, 1);
  EXPECT_EQ(runningProgressForm(), nullptr);
  TVyX509Csp copied;
  EXPECT_EQ(copied.load(copy.c_str(), "Copy-Pass-5678"), 0u);

  // The view now holds the copy: its password changes.
  const std::string open = frame.csp()->container()->fileName();
  ASSERT_EQ(open, copy);
  const std::string before = vytest::FileText(open);
  confirmPassword("Fresh-Pass-9012");
  QString told;
  viewtest::answerMessage(mrOk, &told);
  held = containeropentest::runWithHeldWrite(
      open, [&frame] { frame.action("actChagePassword")->trigger(); }, std::string("container_password_progress_") + GetParam());
  EXPECT_GE(held.ticks, 5);
  EXPECT_EQ(held.text, "Смена пароля контейнера");
  EXPECT_FALSE(held.cancelShown);
  EXPECT_EQ(held.targetWhileHeld, before) << "the file keeps its old content while the new one is written";
  EXPECT_EQ(held.writes, 1) << "one full write of the container for one change";
  EXPECT_EQ(told, QString::fromUtf8("Пароль контейнера сменен успешно"));
  TVyX509Csp reopened;
  EXPECT_EQ(reopened.load(open.c_str(), "Fresh-Pass-9012"), 0u);

  // A change whose write fails is told as failed, and is: the file and the
  // view keep the password they had, and the next save writes under it.
  confirmPassword("Other-Pass-3456");
  const QString refused =
      containeropentest::runWithFailedRename(open, [&frame] { frame.action("actChagePassword")->trigger(); });
  EXPECT_TRUE(refused.contains(QString::fromUtf8("Смена пароля контейнера"))) << refused.toStdString();
  EXPECT_STREQ(frame.csp()->container()->dp(), "Fresh-Pass-9012");
  frame.csp()->container()->setModified(true);
  ASSERT_EQ(frame.csp()->updateCtx(), 0u);
  EXPECT_EQ(TVyX509Csp().load(open.c_str(), "Fresh-Pass-9012"), 0u);
  EXPECT_EQ(TVyX509Csp().load(open.c_str(), "Other-Pass-3456"), vyrc::kWrongPassword);

  // The rename that puts the new file in place fails: reported, no file left.
  const std::string failed = pki_->pki.path("failed-copy.pfx");
  containeropentest::answerPrompt(failed, "Copy-Pass-5678", true);
  confirmPassword("Copy-Pass-5678");
  const QString error = containeropentest::runWithFailedRename(failed, [&frame] { frame.action("actSave")->trigger(); });
  EXPECT_TRUE(error.contains(QString::fromStdString(failed))) << error.toStdString();
  EXPECT_FALSE(fileExists(failed.c_str()));
  EXPECT_EQ(runningProgressForm(), nullptr);
}
