// The password requests: registered callbacks first, else the built-in Qt
// dialogs (Russian, or Ukrainian for language 2) with their button rules and
// the quality loop of the new-password dialog, on the GUI thread also when a
// worker thread asks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QEventLoop>
#include <QPushButton>
#include <QThread>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "api/devices/password_dialogs.h"
#include "ctxviewer/gui_test_env.h"
#include "rtl/password.h"
#include "rtl/translate.h"

namespace {

// Controls are found by Qt object name. findChild returns null for an unknown name, so renaming a
// control in the dialogs breaks these tests.
QLineEdit* edit(QWidget* w, const char* name) { return w->findChild<QLineEdit*>(name); }
QPushButton* button(QWidget* w, const char* name) { return w->findChild<QPushButton*>(name); }

class PassDialogs : public ::testing::Test {
 protected:
  // Callbacks, length limits and language are process-wide, so each test starts from the same
  // state: no callbacks, 8 to 16 characters, Russian. The limits decide which passwords below
  // enable the button.
  void SetUp() override {
    registerPCBK(nullptr, nullptr, nullptr, nullptr);
    setPassMinMax(8, 16);
    vlmResetTranslations(VLM_LANG_RUSSIAN);
  }
  void TearDown() override {
    registerPCBK(nullptr, nullptr, nullptr, nullptr);
    vlmResetTranslations(VLM_LANG_NONE);
  }
  char buffer_[65] = {};
};

// The user pointer is the test's counter, which proves that the callback answered and no dialog
// was shown.
bool fixedAnswer(void* user, char* buffer, int size) {
  ++*static_cast<int*>(user);
  strncpy(buffer, "from-callback", static_cast<size_t>(size - 1));
  return true;
}

TEST_F(PassDialogs, CallbacksComeFirst) {
  int calls = 0;
  registerPCBK(fixedAnswer, &calls, fixedAnswer, &calls);
  EXPECT_TRUE(getPassSDKDlg(buffer_, sizeof buffer_, nullptr));
  EXPECT_STREQ(buffer_, "from-callback");
  EXPECT_TRUE(_makePassSDKDlg(buffer_, sizeof buffer_, nullptr));
  EXPECT_EQ(calls, 2);
  // Without callbacks the built-in dialog answers again.
  registerGPCBK(nullptr, nullptr);
  // Must be set before the request, because the request blocks in the modal dialog until something
  // answers it. The handler runs inside that wait and presses button2, the cancel button.
  guitest::onModalOf("QDialog", [](QWidget* w) { button(w, "button2")->click(); });
  EXPECT_FALSE(getPassSDKDlg(buffer_, sizeof buffer_, nullptr));
  // Still 2: the cancelled dialog did not go through the removed callback.
  EXPECT_EQ(calls, 2);
}

bool declined(void*, char*, int) { return false; }

// A request tells an entered password, a cancelled prompt and a prompt that
// could not be shown apart (the token layer reports each as such).
TEST_F(PassDialogs, AnswersTellCancelFromNoPrompt) {
  int calls = 0;
  const struct {
    const char* what;
    TVyXPassCallback callback;
    bool clickCancel;  // the built-in dialog shown and cancelled
    TVyXPassAnswer expected;
  } cases[] = {
      {"callback enters", fixedAnswer, false, TVyXPassAnswer::kEntered},
      {"callback declines", declined, false, TVyXPassAnswer::kCancelled},
      {"caller shows no prompt", refusePassPrompt, false, TVyXPassAnswer::kNoPrompt},
      {"built-in dialog cancelled", nullptr, true, TVyXPassAnswer::kCancelled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    registerGPCBK(c.callback, &calls);
    // Only the built-in row shows a dialog. In the other rows a handler set here would find
    // nothing to answer and could be left for a later dialog.
    if (c.clickCancel) guitest::onModalOf("QDialog", [](QWidget* w) { button(w, "button2")->click(); });
    EXPECT_EQ(askPassSDK(buffer_, sizeof buffer_, nullptr), c.expected);
  }
}

// Only Ukrainian has dialogs of its own: the English row expects the Russian titles, so other
// languages fall back to Russian.
TEST_F(PassDialogs, LanguageChoosesTheDialogs) {
  const struct {
    int language;
    const char* ask;
    const char* make;
  } cases[] = {
      {VLM_LANG_RUSSIAN, "Доступ к носителю ключей", "Задание нового пароля"},
      {VLM_LANG_UKRAINIAN, "Доступ до носія ключів", "Завдання нового пароля"},
      {VLM_LANG_ENGLISH, "Доступ к носителю ключей", "Задание нового пароля"},
  };
  for (const auto& c : cases) {
    vlmResetTranslations(c.language);
    std::string title;
    guitest::onModalOf("QDialog", [&](QWidget* w) {
      title = w->windowTitle().toStdString();
      button(w, "button2")->click();
    });
    EXPECT_FALSE(getPassSDKDlg(buffer_, sizeof buffer_, nullptr));
    EXPECT_EQ(title, c.ask);
    guitest::onModalOf("QDialog", [&](QWidget* w) {
      title = w->windowTitle().toStdString();
      // Closing the window must count as a cancel, just like button2 in the dialog before.
      w->close();
    });
    EXPECT_FALSE(makePassSDKDlg(buffer_, sizeof buffer_, nullptr));
    EXPECT_EQ(title, c.make);
  }
}

// The button is checked in the fresh dialog and again after text was typed and erased, so it must
// follow each change and not only the first.
TEST_F(PassDialogs, EmptyPasswordIsNeverAccepted) {
  bool disabledWhenEmpty = false, enabledWithText = false;
  guitest::onModalOf("QDialog", [&](QWidget* w) {
    disabledWhenEmpty = !button(w, "button1")->isEnabled();
    edit(w, "edit101")->setText("0123456789");
    enabledWithText = button(w, "button1")->isEnabled();
    edit(w, "edit101")->setText("");
    disabledWhenEmpty = disabledWhenEmpty && !button(w, "button1")->isEnabled();
    edit(w, "edit101")->setText("0123456789");
    guitest::saveScreenshot(w, "api_pass_dialog");
    button(w, "button1")->click();
  });
  // Room for four characters and the terminator. The dialog accepts the ten typed characters and
  // the cut comes when they are copied out, without an error.
  char small[5] = {};
  EXPECT_TRUE(getPassSDKDlg(small, sizeof small, nullptr));
  EXPECT_TRUE(disabledWhenEmpty);
  EXPECT_TRUE(enabledWithText);
  EXPECT_STREQ(small, "0123");  // cut to the buffer less one
}

// Button1 is enabled only if the length lies within 8 to 16 and both fields are equal.
// "Good-Pass-42" has 12 characters; "Sh0rt!" has 6 and "Far-Too-Long-Pass-99" has 20, so these two
// stay disabled although their confirmation matches.
TEST_F(PassDialogs, NewPasswordNeedsTheLengthAndAnEqualConfirmation) {
  const struct {
    const char* first;
    const char* second;
    bool enabled;
  } cases[] = {
      {"Good-Pass-42", "Good-Pass-42", true},
      {"Good-Pass-42", "good-pass-42", false},  // case matters
      {"Sh0rt!", "Sh0rt!", false},              // below the minimum
      {"Far-Too-Long-Pass-99", "Far-Too-Long-Pass-99", false},
      {"", "", false},
  };
  // Gathers the failing pairs, so one run of the dialog checks all rows and the message names each
  // pair that went wrong.
  std::string failures;
  guitest::onModalOf("QDialog", [&](QWidget* w) {
    for (const auto& c : cases) {
      edit(w, "edit101")->setText(QString::fromUtf8(c.first));
      edit(w, "edit102")->setText(QString::fromUtf8(c.second));
      if (button(w, "button1")->isEnabled() != c.enabled) failures += std::string(c.first) + "/" + c.second + " ";
    }
    EXPECT_FALSE(w->findChild<QLabel*>("text104")->text().isEmpty());
    button(w, "button2")->click();
  });
  EXPECT_FALSE(makePassSDKDlg(buffer_, sizeof buffer_, nullptr));
  EXPECT_EQ(failures, "");
}

// A weak password brings the quality message and the dialog back, empty.
TEST_F(PassDialogs, QualityLoopShowsTheMessageAndAsksAgain) {
  std::string message;
  bool emptyAgain = false;
  guitest::onModalOf("QDialog", [&](QWidget* w) {
    // Eight equal letters meet the minimum length and the confirmation, so the button is enabled;
    // only the quality check after the click can reject them.
    edit(w, "edit101")->setText("aaaaaaaa");
    edit(w, "edit102")->setText("aaaaaaaa");
    // Each handler is set before the step that opens its window: the one for the message box
    // before button1 is clicked, the one for the second dialog while the box is being answered.
    // Set later, it would miss a window that already blocks.
    guitest::onModalOf("QMessageBox", [&](QWidget* box) {
      message = static_cast<QMessageBox*>(box)->text().toStdString();
      static_cast<QMessageBox*>(box)->accept();
      guitest::onModalOf("QDialog", [&](QWidget* again) {
        // Read before the new text goes in, as this is the only moment that shows whether the
        // rejected password was cleared.
        emptyAgain = edit(again, "edit101")->text().isEmpty() && edit(again, "edit102")->text().isEmpty();
        edit(again, "edit101")->setText("Strong-Pass-42");
        edit(again, "edit102")->setText("Strong-Pass-42");
        button(again, "button1")->click();
      });
    });
    button(w, "button1")->click();
  });
  EXPECT_TRUE(makePassSDKDlg(buffer_, sizeof buffer_, nullptr));
  EXPECT_EQ(message, "Введенный Вами пароль не соответствует текущим требованиям качества!");
  EXPECT_TRUE(emptyAgain);
  EXPECT_STREQ(buffer_, "Strong-Pass-42");
}

// Token work asks from a worker thread: the dialogs (and the quality
// message between two rounds) are made and answered on the GUI thread, whose
// event loop runs meanwhile; the worker gets the texts in its buffers.
TEST_F(PassDialogs, WorkerRequestsAreAnsweredOnTheGuiThread) {
  QThread* gui = QApplication::instance()->thread();
  std::vector<const QThread*> madeOn;
  // Three windows are recorded in the order in which they appear: the request, the new-password
  // dialog and the message box. The dialog shown again after the message is answered but not
  // recorded, hence the size of 3 below.
  guitest::onModalOf("QDialog", [&](QWidget* w) {
    madeOn.push_back(w->thread());
    edit(w, "edit101")->setText("Worker-PIN-77");
    button(w, "button1")->click();
    // Can follow the click, unlike in the quality test: the next dialog is asked for by the worker
    // and made on this thread, which is busy until this handler returns.
    guitest::onModalOf("QDialog", [&](QWidget* make) {
      madeOn.push_back(make->thread());
      edit(make, "edit101")->setText("aaaaaaaa");
      edit(make, "edit102")->setText("aaaaaaaa");
      guitest::onModalOf("QMessageBox", [&](QWidget* box) {
        madeOn.push_back(box->thread());
        static_cast<QMessageBox*>(box)->accept();
        guitest::onModalOf("QDialog", [&](QWidget* again) {
          edit(again, "edit101")->setText("Strong-Pass-42");
          edit(again, "edit102")->setText("Strong-Pass-42");
          button(again, "button1")->click();
        });
      });
      button(make, "button1")->click();
    });
  });
  char asked[32] = {}, made[65] = {};
  bool askedOk = false, madeOk = false;
  // Guards the wait: the check at the end tells an answered run from one that ended because the
  // time was up.
  const guitest::ModalDeadline deadline(60);
  QEventLoop loop;
  std::thread worker([&] {
    askedOk = getPassSDKDlg(asked, sizeof asked, nullptr);
    madeOk = makePassSDKDlg(made, sizeof made, nullptr);
    // Queued, so quit runs in the loop's own thread. If the worker finished before exec() started,
    // a direct quit would have no effect and the loop would wait on, while a queued one is still
    // delivered.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  // The join must come before the checks: only then are the worker's writes to the buffers and
  // flags complete and visible here.
  worker.join();
  EXPECT_TRUE(askedOk);
  EXPECT_STREQ(asked, "Worker-PIN-77");
  EXPECT_TRUE(madeOk);
  EXPECT_STREQ(made, "Strong-Pass-42");
  EXPECT_FALSE(deadline.passed());
  ASSERT_EQ(madeOn.size(), 3u);
  for (const QThread* t : madeOn) EXPECT_EQ(t, gui);
}

}  // namespace
