// The new-password form under the runtime's policy, and the progress form
// fed from a worker thread with Cancel served while the worker runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "ctxviewer/framework/MakePasswordForm.h"
#include "ctxviewer/framework/PasswordPolicy.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/framework/ProgressForm.h"
#include "ctxviewer/framework/work_cancel.h"
#include "ctxviewer/gui_test_env.h"
#include "rtl/password.h"

namespace {

class PasswordForm : public testing::Test {
 protected:
  void SetUp() override { setPassMinMax(8, 0, "Dflt#Pass9"); }
  void TearDown() override { setPassMinMax(0, 0, nullptr); }
};

// Types the text a key a character (keyClicks takes only ASCII).
void typeText(QWidget* w, const QString& text) {
  for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void typeBoth(TMakePasswordForm* f, const QString& pw, const QString& confirm) {
  f->passwordEdit()->clear();
  f->passwordConfirm()->clear();
  typeText(f->passwordEdit(), pw);
  typeText(f->passwordConfirm(), confirm);
}

TEST_F(PasswordForm, SaveFollowsLengthAndConfirmation) {
  TMakePasswordForm f("Создание пароля", nullptr);
  f.show();
  EXPECT_EQ(f.minLength(), 8);
  EXPECT_FALSE(f.saveButton()->isEnabled());
  struct Case {
    const char* pw;
    const char* confirm;
    bool enabled;
  } cases[] = {
      {"aaaaaaa", "aaaaaaa", false},     // seven characters
      {"aaaaaaaa", "aaaaaaaa", true},    // eight
      {"aaaaaaaa", "aaaaaaab", false},   // different confirmation
      {"Aaaaaaaa", "aaaaaaaa", false},   // compared exactly
  };
  for (const Case& c : cases) {
    typeBoth(&f, c.pw, c.confirm);
    EXPECT_EQ(f.saveButton()->isEnabled(), c.enabled) << c.pw << " / " << c.confirm;
  }
  EXPECT_EQ(f.maxLength(), 31);
  EXPECT_FALSE(f.layoutName()->text().isEmpty());
  guitest::saveScreenshot(&f, "make_password_form");
}

TEST_F(PasswordForm, WeakPasswordsAreRefusedTheDefaultToo) {
  std::vector<QString> messages;
  bool inertKeys = false;
  TCSecret out("untouched");
  guitest::onModalOf("TMakePasswordForm", [&](QWidget* w) {
    auto* f = static_cast<TMakePasswordForm*>(w);
    // No hidden keys and no double-click fill.
    for (Qt::Key k : {Qt::Key_1, Qt::Key_2, Qt::Key_3})
      QTest::keyClick(f->passwordEdit(), k, Qt::ControlModifier | Qt::AltModifier);
    QTest::mouseDClick(f->passwordEdit(), Qt::LeftButton);
    // The old keys filled both edits; a double click filled them and closed the form.
    inertKeys = f->isVisible() && f->passwordConfirm()->text().isEmpty();
    for (const char* weak : {"aaaaaaaa", "12345678", "Dflt#Pass9"}) {
      typeBoth(f, weak, weak);
      guitest::onModalOf("TMessageViewForm", [&](QWidget* m) {
        messages.push_back(static_cast<TMessageViewForm*>(m)->textLabel()->text());
        static_cast<QDialog*>(m)->done(mrOk);
      });
      QTest::mouseClick(f->saveButton(), Qt::LeftButton);
      EXPECT_TRUE(f->isVisible()) << weak;
    }
    typeBoth(f, "Xk7#pq2Lm", "Xk7#pq2Lm");
    QTest::mouseClick(f->saveButton(), Qt::LeftButton);
  });
  EXPECT_FALSE(makePasswordDialog(out, "Создание пароля", nullptr));
  EXPECT_TRUE(inertKeys);
  EXPECT_STREQ(out.c_str(), "Xk7#pq2Lm");
  ASSERT_EQ(messages.size(), 3u);
  // The message states the rule, as the form does.
  for (const QString& m : messages) EXPECT_EQ(m, QString::fromUtf8("Пароль имеет плохое качество!\n") + passwordRuleText());
  EXPECT_NE(passwordRuleText().indexOf(QString::fromUtf8("от 8 до 31 символов")), -1) << passwordRuleText().toStdString();
}

TEST_F(PasswordForm, CancelNeverTestsQuality) {
  TCSecret out("untouched");
  bool messageShown = false;
  guitest::onModalOf("TMakePasswordForm", [&](QWidget* w) {
    auto* f = static_cast<TMakePasswordForm*>(w);
    typeBoth(f, "aaaaaaaa", "aaaaaaaa");
    // Must not come: the hook only records it.
    guitest::onModalIfAny("TMessageViewForm", [&](QWidget* m) {
      messageShown = true;
      static_cast<QDialog*>(m)->done(mrOk);
    });
    QTest::mouseClick(f->cancelButton(), Qt::LeftButton);
  });
  EXPECT_EQ(askNewPassword(out, "Введите новый пароль", nullptr), 1);
  EXPECT_STREQ(out.c_str(), "untouched");
  QApplication::processEvents();
  EXPECT_FALSE(messageShown);
}

// The policy's lengths count characters: a Cyrillic password of the
// policy's maximum comes back whole in UTF-8 (twice as many bytes); a longer
// one stays whole in the edits and is refused with the rule, never cut.
TEST_F(PasswordForm, LengthsCountCharactersAndNothingIsCut) {
  const QString letters = QString::fromUtf8("ПарольКонтейнераДляПодписиДокумен");  // 33 letters
  struct Case {
    int maxLen;
    bool accepted;
  } cases[] = {{40, true}, {33, true}, {31, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxLen);
    setPassMinMax(8, c.maxLen, "Dflt#Pass9");
    TCSecret out;
    QString refusal;
    guitest::onModalOf("TMakePasswordForm", [&](QWidget* w) {
      auto* f = static_cast<TMakePasswordForm*>(w);
      EXPECT_EQ(f->maxLength(), c.maxLen);
      typeBoth(f, letters, letters);
      EXPECT_EQ(f->passwordEdit()->text(), letters) << "the edit keeps every character typed";
      EXPECT_EQ(f->saveButton()->isEnabled(), true);
      if (c.accepted) {
        QTest::mouseClick(f->saveButton(), Qt::LeftButton);
        return;
      }
      guitest::onModalOf("TMessageViewForm", [&](QWidget* m) {
        refusal = static_cast<TMessageViewForm*>(m)->textLabel()->text();
        static_cast<QDialog*>(m)->done(mrOk);
      });
      QTest::mouseClick(f->saveButton(), Qt::LeftButton);
      EXPECT_TRUE(f->isVisible()) << "a too long password keeps the form open";
      EXPECT_EQ(f->passwordEdit()->text(), letters);
      guitest::saveScreenshot(f, "make_password_too_long");
      QTest::mouseClick(f->cancelButton(), Qt::LeftButton);
    });
    EXPECT_EQ(makePasswordDialog(out, "Создание пароля", nullptr), !c.accepted);
    if (c.accepted) {
      const QByteArray expected = letters.toUtf8();
      EXPECT_EQ(out.size(), static_cast<size_t>(expected.size()));
      EXPECT_STREQ(out.c_str(), expected.constData());
    } else {
      EXPECT_TRUE(out.empty());
      EXPECT_TRUE(refusal.startsWith(QString::fromUtf8("Пароль длиннее допустимого: 33 символов при наибольшей длине 31.")))
          << refusal.toStdString();
      EXPECT_TRUE(refusal.endsWith(passwordRuleText())) << refusal.toStdString();
    }
  }
}

TEST(ProgressForm, SavedTextsAndBar) {
  TCProgressForm f;
  EXPECT_TRUE(f.showProgress("первый", 0, 0, pfShowText));
  EXPECT_TRUE(f.isVisible());
  f.showProgress("второй", 0, 0, pfSaveText | pfShowText);
  f.showProgress("третий", 0, 0, pfSaveText | pfShowText);
  EXPECT_EQ(f.textLabel()->text(), QString::fromUtf8("третий"));
  EXPECT_EQ(f.savedTexts().size(), 2);
  f.showProgress("", 30, 100, pfPosition | pfMaximum);
  EXPECT_TRUE(f.progressBar()->isVisible());
  EXPECT_EQ(f.progressBar()->maximum(), 100);
  EXPECT_EQ(f.progressBar()->value(), 30);
  guitest::saveScreenshot(&f, "progress_form");
  f.showProgress("", 0, 0, pfRestoreText);
  EXPECT_EQ(f.textLabel()->text(), QString::fromUtf8("первый"));   // in the order they were saved
  f.showProgress("", 0, 0, pfRestoreText | pfHideBar);
  EXPECT_EQ(f.textLabel()->text(), QString::fromUtf8("второй"));
  EXPECT_FALSE(f.progressBar()->isVisible());
  f.showProgress("", 0, 0, pfRestoreText);   // nothing left: the text stays
  EXPECT_EQ(f.textLabel()->text(), QString::fromUtf8("второй"));
  f.showProgress("", 0, 0, 0);
  EXPECT_FALSE(f.isVisible());
}

TEST(ProgressForm, CancelReachesTheWorkerWhileTheWindowStaysLive) {
  TCProgressForm f;
  constexpr int kTexts = 10000;
  constexpr int kCancelAt = 5000;
  std::atomic<int> stoppedAt{-1};
  const bool finished = runWithProgress(&f, [&] {
    for (int i = 0; i < kTexts; ++i) {
      if (i == kCancelAt) {
        // A click queued to the GUI thread; the event loop serves it while
        // this thread waits for it to land.
        QMetaObject::invokeMethod(f.cancelButton(), "click", Qt::QueuedConnection);
        while (!f.cancelled()) std::this_thread::yield();
      }
      if (!f.showProgress(("текст " + std::to_string(i)).c_str(), i, kTexts, pfShowText | pfPosition | pfMaximum)) {
        stoppedAt = i;
        return;
      }
    }
  });
  EXPECT_FALSE(finished);
  EXPECT_EQ(stoppedAt.load(), kCancelAt);
  QApplication::processEvents();
  EXPECT_EQ(f.textLabel()->text(), QString::fromUtf8("текст 4999"));
  EXPECT_EQ(f.progressBar()->value(), kCancelAt - 1);

  // Esc cancels too; a new run starts uncancelled.
  f.resetCancel();
  f.show();
  QTest::keyClick(&f, Qt::Key_Escape);
  EXPECT_TRUE(f.cancelled());
  EXPECT_FALSE(f.showProgress("x", 0, 0, pfShowText));
  EXPECT_TRUE(runWithProgress(&f, [&] { f.showProgress("снова", 0, 0, pfShowText); }));
}

// Long work: off the GUI thread, whose event loop keeps serving timers;
// Cancel of a cancellable one reaches the work's own checks.
TEST(ProgressForm, LongWorkRunsOffTheGuiThreadAndSeesItsCancel) {
  const std::thread::id gui = std::this_thread::get_id();
  std::atomic<int> ticks{0};
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(5);
  std::thread::id worker;
  bool buttonShown = false;
  bool modal = false;
  const bool finished = runLongWork(QString::fromUtf8("Долгая работа"), true, [&] {
    worker = std::this_thread::get_id();
    while (ticks < 5) std::this_thread::yield();  // only a live GUI loop counts them
    TCProgressForm* form = runningProgressForm();
    ASSERT_NE(form, nullptr);
    QMetaObject::invokeMethod(form, [&] {
      buttonShown = !form->cancelButton()->isHidden();
      modal = QApplication::activeModalWidget() == form;
    }, Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(form->cancelButton(), "click", Qt::QueuedConnection);
    while (!workCancelRequested()) std::this_thread::yield();
  });
  EXPECT_FALSE(finished);
  EXPECT_NE(worker, gui);
  EXPECT_TRUE(buttonShown);
  EXPECT_TRUE(modal) << "the rest of the program took input while the work ran";
  EXPECT_EQ(runningProgressForm(), nullptr);
  EXPECT_FALSE(workCancelRequested()) << "the GUI thread has no cancel scope";

  // Work that cannot stop: no Cancel button, and Esc asks nothing of it.
  bool cancelled = true;
  EXPECT_TRUE(runLongWork(QString::fromUtf8("Без отмены"), false, [&] {
    TCProgressForm* form = runningProgressForm();
    QMetaObject::invokeMethod(form, [&] {
      buttonShown = !form->cancelButton()->isHidden();
      QTest::keyClick(form, Qt::Key_Escape);
    }, Qt::BlockingQueuedConnection);
    cancelled = workCancelRequested();
  }));
  EXPECT_FALSE(buttonShown);
  EXPECT_FALSE(cancelled);
}

// Work that fails by an exception off the GUI thread fails for its caller
// too (a caller's status must not stay at the success it held before), and
// the window is gone.
TEST(ProgressForm, ExceptionOfTheWorkReachesTheCaller) {
  EXPECT_THROW(runLongWork(QString::fromUtf8("Сбой"), false, [] { throw std::runtime_error("work failed"); }),
               std::runtime_error);
  EXPECT_EQ(runningProgressForm(), nullptr);
}

}  // namespace
