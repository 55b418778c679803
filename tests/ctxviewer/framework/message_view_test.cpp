// The message form: button sets of the message-box styles, Esc and the close
// box, the size limit, the runtime's display hook and calls from a worker thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <thread>

#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/gui_test_env.h"
#include "rtl/messages.h"

namespace {

QStringList buttonTexts(QWidget* form) {
  QList<QPushButton*> buttons = form->findChildren<QPushButton*>();
  // findChildren follows the object tree, not the screen. Sorting by x gives the order the user
  // sees, from left to right.
  std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
  QStringList texts;
  for (QPushButton* b : buttons) texts << b->text();
  return texts;
}

QPushButton* buttonNamed(QWidget* form, const QString& text) {
  for (QPushButton* b : form->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

enum class Action { Click, Esc, Close };

TEST(MessageView, StylesButtonsAndAnswers) {
  // The low hex digit of the style selects the buttons, so 0x24 gives set 4, yes and no. 0x0F
  // names no known set and falls back to a single accept button. The results are the usual message
  // box numbers, from 1 for OK and 2 for Cancel up to 6 for Yes and 7 for No.
  struct Case {
    unsigned style;
    QStringList buttons;
    Action action;
    const char* click;
    int result;
  } cases[] = {
      {0x24, {"Да", "Нет"}, Action::Click, "Да", 6},
      {0x24, {"Да", "Нет"}, Action::Close, nullptr, 2},
      {0x00, {"Принять"}, Action::Esc, nullptr, 1},
      {0x31, {"Принять", "Отменить"}, Action::Esc, "Отменить", 2},  // Esc does nothing here
      {0x12, {"Прекратить", "Повторить", "Игнорировать"}, Action::Esc, nullptr, 3},
      {0x43, {"Да", "Нет", "Отменить"}, Action::Click, "Нет", 7},
      {0x05, {"Отменить", "Повторить"}, Action::Click, "Повторить", 4},
      {0x06, {"Принять", "Отменить", "Повторить"}, Action::Click, "Принять", 1},
      {0x0F, {"Принять"}, Action::Click, "Принять", 1},
  };
  for (const Case& c : cases) {
    QStringList seen;
    QString title;
    // The hook is set before the call because messageBoxView does not return until the form is
    // answered. The buttons and title are copied out while the form still exists.
    guitest::onNextModal([&](QWidget* form) {
      seen = buttonTexts(form);
      title = form->windowTitle();
      // The image name uses the style in decimal, so both 0x24 rows compare against
      // message_style_36.
      EXPECT_TRUE(guitest::matchesGolden(form, "message_style_" + std::to_string(c.style)));
      if (c.action == Action::Esc) QTest::keyClick(form, Qt::Key_Escape);
      if (c.action == Action::Close) form->close();
      // If Esc or the close box has already ended the form, there is nothing left to click. In the
      // 0x31 row the form is still open after Esc, and this click is what lets the call return.
      if (form->isVisible() && c.click) QTest::mouseClick(buttonNamed(form, QString::fromUtf8(c.click)), Qt::LeftButton);
    });
    // The close box answers 2 even for the yes and no set, which has no cancel button, so callers
    // must expect a value that matches none of the buttons.
    EXPECT_EQ(messageBoxView(nullptr, "Текст", "Заголовок", c.style), c.result) << c.style;
    QStringList expected;
    for (const QString& b : c.buttons) expected << b;
    EXPECT_EQ(seen, expected) << c.style;
    EXPECT_EQ(title, QString::fromUtf8("Заголовок"));
  }
}

TEST(MessageView, KindsPicturesAndCaptions) {
  struct Case {
    int kind;
    const char* caption;
    bool picture;
  } cases[] = {{0, "Предупреждение", true}, {1, "Ошибка", true}, {3, "Подтверждение", true}, {5, "", false}};
  for (const Case& c : cases) {
    QString title;
    bool picture = false;
    guitest::onNextModal([&](QWidget* form) {
      title = form->windowTitle();
      // The picture is recognised as the label that has a pixmap. If no label has one, the flag
      // keeps its initial false, which is what kind 5 expects.
      for (QLabel* l : form->findChildren<QLabel*>())
        if (!l->pixmap().isNull()) picture = l->isVisible();
      form->close();
    });
    showMessageView("<b>not markup</b>", c.kind, msgButton(mbOK));
    EXPECT_EQ(title, QString::fromUtf8(c.caption)) << c.kind;
    EXPECT_EQ(picture, c.picture) << c.kind;
  }
}

TEST(MessageView, LongTextStaysOnTheScreenAndScrolls) {
  QString word = QString("x").repeated(400);
  QString longText;
  for (int i = 0; i < 300; ++i) longText += QString::fromUtf8("Очень длинный текст сообщения. ");
  // The two texts strain the layout in different ways: 400 letters without a break cannot be
  // wrapped at a blank, and 300 sentences wrap into more lines than fit.
  for (const QString& text : {word, longText}) {
    QSize size;
    QString shown;
    guitest::onNextModal([&](QWidget* form) {
      size = form->size();
      shown = form->findChild<QLabel*>("txt1")->text();
      form->close();
    });
    showMessageView(text, mkInformation, msgButton(mbOK));
    QRect screen = QApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(size.width(), screen.width());
    EXPECT_LE(size.height(), screen.height());
    EXPECT_GT(size.width(), 439);
    // The label must hold the whole text, since a form kept small by cutting the message would
    // pass the size checks as well.
    EXPECT_EQ(shown, text);
  }
}

TEST(MessageView, RuntimeDisplayAndWorkerThreads) {
  installMessageView();
  QString title;
  QStringList buttons;
  guitest::onNextModal([&](QWidget* form) {
    title = form->windowTitle();
    buttons = buttonTexts(form);
    QTest::keyClick(form, Qt::Key_Escape);
  });
  // The runtime's message now arrives at the form. With a single button Esc counts as accepting,
  // hence the answer 1. The caption here ends in an exclamation mark, unlike that of kind 1 shown
  // directly.
  EXPECT_EQ(rtlShowMessage("Сбой", 1), 1);
  EXPECT_EQ(title, QString::fromUtf8("Ошибка!"));
  EXPECT_EQ(buttons, QStringList{QString::fromUtf8("Принять")});

  // From a worker thread the caller waits for the answer given on the GUI thread.
  int answer = 0;
  QEventLoop loop;
  guitest::onNextModal([](QWidget* form) { QTest::mouseClick(buttonNamed(form, QString::fromUtf8("Нет")), Qt::LeftButton); });
  // The worker blocks in messageBoxView until the loop below has shown the form and the hook has
  // clicked. The quit call is queued, so it runs on the GUI thread inside that loop.
  std::thread worker([&] {
    answer = messageBoxView(nullptr, "Вопрос", "Поток", 0x24);
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  // Joining before the check guarantees that the worker's write to answer is finished and visible
  // here.
  worker.join();
  EXPECT_EQ(answer, 7);
  // The display function is shared by the whole process, so it is taken out again for the tests
  // that follow.
  vySetShowMessageFunc(nullptr);
}

}  // namespace
