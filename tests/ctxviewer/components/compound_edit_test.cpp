// The compound edit base: required-field rule, masks in the framework's
// notation, and the text value.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include "ctxviewer/components/EditMask.h"
#include "ctxviewer/components/TCompoundEdit.h"
#include "ctxviewer/gui_test_env.h"

namespace {

// Builds compound edits on throwaway widgets and checks which fields count as filled, how masks
// are translated and obeyed, and what text comes back. The table tests that use widgets make a new
// form and edit for each row, so no row sees state left by another. With its flag false isFilled
// only answers; with it true it also shows a message and brings the field's tab pages forward.
TEST(CompoundEdit, RequiredFieldRule) {
  struct Case {
    const char* name;
    bool hidden;
    bool disabled;
    const char* text;
    bool filled;
  } cases[] = {
      {"hidden and empty", true, false, "", true},
      {"disabled and empty", false, true, "", true},
      {"blanks only", false, false, " \t ", false},
      {"text", false, false, " x ", true},
  };
  for (const Case& c : cases) {
    QWidget form;
    auto* edit = new TCompoundEdit(&form);
    edit->setText(QString::fromUtf8(c.text));
    edit->setHidden(c.hidden);
    edit->setDisabled(c.disabled);
    EXPECT_EQ(edit->isFilled(false), c.filled) << c.name;
  }
}

// The edit sits on the second page of a tab widget that itself sits on the second page of another,
// so both levels have to switch before the field can be seen.
TEST(CompoundEdit, EmptyFieldOpensNestedTabsAndNamesTheField) {
  struct Case {
    const char* field;
    const char* message;
  } cases[] = {
      {"X", "Поле \"X\" необходимо заполнить!"},
      {nullptr, "Данное поле необходимо заполнить!"},
  };
  for (const Case& c : cases) {
    QWidget form;
    form.setObjectName("frmNested");
    auto* outer = new QTabWidget(&form);
    outer->addTab(new QWidget, "first");
    auto* outerPage = new QWidget;
    outer->addTab(outerPage, "second");
    auto* inner = new QTabWidget(outerPage);
    inner->addTab(new QWidget, "a");
    auto* innerPage = new QWidget;
    inner->addTab(innerPage, "b");
    auto* edit = new TCompoundEdit(innerPage);
    form.resize(300, 200);
    form.show();
    ASSERT_EQ(outer->currentIndex(), 0);
    // The search gives the nearest enclosing page; starting again from that page gives the next
    // one outward, which is how a chain of nested tabs can be walked.
    EXPECT_EQ(GetParentTabSheet(edit), innerPage);
    EXPECT_EQ(GetParentTabSheet(innerPage), outerPage);

    // The flag clear: no message, no page change.
    EXPECT_FALSE(edit->isFilled(false, c.field));
    EXPECT_EQ(outer->currentIndex(), 0);

    QString shown;
    const std::string shot = c.field ? "checkFilled_message_named" : "checkFilled_message";
    // The message is modal, so the handler must be set before isFilled(true) is called; its click
    // on the button is what lets that call return.
    guitest::onNextModal([&shown, &shot](QWidget* w) {
      if (auto* l = w->findChild<QLabel*>("txt1")) shown = l->text();
      EXPECT_TRUE(guitest::matchesGolden(w, shot));
      if (auto* b = w->findChild<QPushButton*>()) QTest::mouseClick(b, Qt::LeftButton);
    });
    EXPECT_FALSE(edit->isFilled(true, c.field));
    EXPECT_EQ(shown, QString::fromUtf8(c.message));
    EXPECT_EQ(outer->currentWidget(), outerPage);
    EXPECT_EQ(inner->currentWidget(), innerPage);
  }
}

// 0 and 9 swap meaning between the notations: "000" (digits required) becomes "999", and "99"
// (digits optional) becomes "00". The middle part is dropped and the blank character defaults to
// "_". Letters and brackets that only Qt treats as special get a backslash, and "<>" becomes "!",
// which ends case conversion.
TEST(CompoundEdit, FrameworkMasksBecomeQtMasks) {
  struct Case {
    const char* vcl;
    const char* qt;
  } cases[] = {
      {"000-000;1;_", "999-999;_"},
      {"99/99", "00/00;_"},
      {"LlAaCc#", "AaNnXx#;_"},
      {">LL<ll<>C", ">AA<aa!X;_"},
      {"!0HhDd[]", "9\\H\\h\\D\\d\\[\\];_"},
      {"\\0\\L00;0; ", "\\0\\L99; "},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(vclEditMaskToQt(QString::fromUtf8(c.vcl)), QString::fromUtf8(c.qt)) << c.vcl;
}

TEST(CompoundEdit, TypingIntoMaskedEditors) {
  struct Case {
    const char* mask;
    const char* keys;
    const char* value;
  } cases[] = {
      {"000-000;1;_", "123456", "123-456"},
      {">LL-00;1;_", "ab12", "AB-12"},
      {"!99/99/0000;1;_", "01022024", "01/02/2024"},
      {"AAA;1;_", "a1$b", "a1b"},
  };
  for (const Case& c : cases) {
    QWidget form;
    auto* edit = new TCompoundEdit(&form);
    edit->setEditMask(QString::fromUtf8(c.mask));
    EXPECT_TRUE(edit->isMasked());
    form.show();
    edit->setFocus();
    // Typing starts at the cursor, so it must stand in the first cell of the mask.
    edit->home(false);
    QTest::keyClicks(edit, QString::fromUtf8(c.keys));
    EXPECT_EQ(edit->getTextValue(), TCString(c.value)) << c.mask;
  }
}

TEST(CompoundEdit, IncompleteMaskedEntryIsClearedOnLeaving) {
  QWidget form;
  auto* edit = new TCompoundEdit(&form);
  edit->setEditMask("000-000;1;_");
  // Two of six required digits are entered, so the mask is still incomplete when focus leaves.
  QTest::keyClicks(edit, "12");
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(edit, &out);
  EXPECT_EQ(edit->displayText(), QString("___-___"));
}

TEST(CompoundEdit, TextValueIsTrimmed) {
  TCompoundEdit edit;
  EXPECT_TRUE(edit.setTextValue(" \t значение  "));
  EXPECT_EQ(edit.getTextValue(), TCString("значение"));
  QRect r = edit.rect();
  EXPECT_FALSE(edit.UpdateEditRect(r));
  EXPECT_EQ(r, edit.rect());
}

TEST(CompoundEdit, HistoryKeySuffixSwitchesOff) {
  // The suffix is shared by the whole process, so the test ends by clearing it again.
  SetHistKeySuffix("user1");
  EXPECT_EQ(histKeySuffix(), TCString("user1"));
  SetHistKeySuffix("");
  EXPECT_TRUE(histKeySuffix().isEmpty());
}

}  // namespace
