// The object editor's checks in their order (the message shown and the field
// that takes the focus), its question about a long name another object has,
// the short-name field's typing rules, and the base-OID editor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>

#include "ctxviewer/components/TCOIDEdit.h"
#include "ctxviewer/components/THistoryEdit.h"
#include "ctxviewer/components/TRadioGroup.h"
#include "ctxviewer/config/object_editors.h"
#include "ctxviewer/config/object_list.h"
#include "ctxviewer/framework/MessageView.h"
#include "tests/ctxviewer/gui_test_env.h"

namespace {

// The message of the next message box, answered with `answer`.
struct EditorMessage {
  QString text;
  // Call this before the code that opens the box: a modal box blocks its caller until it is
  // closed. The lambda holds a pointer to this object, which must therefore still exist when the
  // box appears. With no label "txt1" in the box, text stays empty.
  void expect(int answer) {
    guitest::onNextModal([this, answer](QWidget* w) {
      if (auto* label = w->findChild<QLabel*>("txt1")) text = label->text();
      static_cast<QDialog*>(w)->done(answer);
    });
  }
};

std::unique_ptr<TVyXOIDsList> listWithAlpha() {
  auto list = std::make_unique<TVyXOIDsList>();
  auto* alpha = new TVyXOIDNode("alpha");
  alpha->setOID("1.2.3.1");
  alpha->setLongName("Alpha Long");
  alpha->readAttributes();
  list->nodes()->insert(alpha);
  return list;
}

// Asks the form for its own focus widget, not the application, so the answer does not depend on
// the window being active. A compound field may pass the focus to an inner child, hence the
// ancestor test.
bool editorFocusIsOn(QWidget* form, QWidget* field) {
  QWidget* focused = form->focusWidget();
  return focused != nullptr && (focused == field || field->isAncestorOf(focused));
}

TEST(ObjectEditor, ChecksInOrderAndFocusTheField) {
  struct Case {
    const char* oid;
    const char* shortName;
    const char* longName;
    const char* message;
    int field;  // 0 OID, 1 short name, 2 long name
  };
  // Each row has one fault, so the message tells which check caught it. "3.1" fails because the
  // first arc of an OID is at most 2. A name of spaces counts as empty. "_beta" passes the
  // first-character check, so that row gets as far as the blank long name.
  const Case cases[] = {
      {"3.1", "beta", "Beta", "Поле заполнено некорректно!", 0},
      {"1.2.3.2", "  ", "Beta", "Поле необходимо заполнить!", 1},
      {"1.2.3.2", "9beta", "Beta", "Значение поля должно начинаться с буквы!", 1},
      {"1.2.3.2", "_beta", " ", "Поле необходимо заполнить!", 2},
      {"1.2.3.1", "beta", "Beta", "OID \"1.2.3.1\" уже принадлежит объекту \"alpha\"!", 0},
      {"1.2.3.2", "alpha", "Beta", "Короткое имя \"alpha\" уже принадлежит объекту с OID \"1.2.3.1\"!", 1},
  };
  auto list = listWithAlpha();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A new node and form for each row, so that no text or focus is left from the row before.
    TVyXOIDNode node("new");
    TEditObjectForm form(list.get(), &node, true);
    form.show();
    form.oidEdit()->setTextValue(c.oid);
    form.shortNameEdit()->setEditText(QString::fromUtf8(c.shortName));
    form.longNameEdit()->setEditText(QString::fromUtf8(c.longName));
    EditorMessage shown;
    shown.expect(mrOk);
    EXPECT_FALSE(form.checkAndStore());
    EXPECT_EQ(shown.text, QString::fromUtf8(c.message));
    // The order must match the numbers in Case::field.
    QWidget* fields[] = {form.oidEdit(), form.shortNameEdit(), form.longNameEdit()};
    EXPECT_TRUE(editorFocusIsOn(&form, fields[c.field]));
    // The node was made with a name alone, so a missing OID shows that the refused input was not
    // stored.
    EXPECT_FALSE(node.oid().has_value());
  }
}

// A long name another object has in other letter case asks first: No keeps
// the editor open on the short name, Yes stores every value.
TEST(ObjectEditor, SharedLongNameAsksToContinue) {
  auto list = listWithAlpha();
  for (int answer : {mrNo, mrYes}) {
    TVyXOIDNode node("new");
    TEditObjectForm form(list.get(), &node, true);
    form.show();
    form.oidEdit()->setTextValue(" 1.2.3.2 ");
    form.shortNameEdit()->setEditText("beta");
    form.longNameEdit()->setEditText("ALPHA LONG");
    form.criticalBox()->setChecked(true);
    form.valueTypeGroup()->setItemIndex(3);
    EditorMessage shown;
    shown.expect(answer);
    EXPECT_EQ(form.checkAndStore(), answer == mrYes);
    EXPECT_EQ(shown.text, QString::fromUtf8("Длинное имя \"ALPHA LONG\" уже принадлежит объекту \"alpha\"!\n"
                                            "Продолжить все равно?"));
    if (answer == mrNo) {
      EXPECT_TRUE(editorFocusIsOn(&form, form.shortNameEdit()));
      EXPECT_FALSE(node.oid().has_value());
      continue;
    }
    EXPECT_EQ(node.oid().value_or(""), "1.2.3.2");
    // Storing also renames the node, which was created as "new".
    EXPECT_EQ(node.name(), "beta");
    EXPECT_EQ(node.longName().value_or(""), "ALPHA LONG");
    EXPECT_TRUE(node.critical());
    // The critical flag is kept twice, as the node's own value and as the attribute text "Yes";
    // both must agree.
    EXPECT_EQ(node.getStringAttrNC("critical", ""), "Yes");
    EXPECT_EQ(node.valueType(), 3);
  }
}

// Editing an existing object keeps its OID and short name.
TEST(ObjectEditor, ExistingObjectKeepsItsNames) {
  auto list = listWithAlpha();
  TVyXOIDNode* alpha = list->findByShortName("alpha");
  ASSERT_NE(alpha, nullptr);
  // With false as the last argument the form edits an existing object and locks the two fields
  // that identify it.
  TEditObjectForm form(list.get(), alpha, false);
  EXPECT_FALSE(form.oidEdit()->isEnabled());
  EXPECT_FALSE(form.shortNameEdit()->isEnabled());
  EXPECT_EQ(form.longNameEdit()->currentText(), "Alpha Long");
  form.longNameEdit()->setEditText("Alpha Renamed");
  // The list already holds this OID and short name, in alpha itself, so the duplicate checks must
  // not count the edited object. No answer to a message box is prepared here.
  EXPECT_TRUE(form.checkAndStore());
  EXPECT_EQ(alpha->longName().value_or(""), "Alpha Renamed");
  EXPECT_EQ(alpha->oid().value_or(""), "1.2.3.1");
}

TEST(ObjectEditor, ShortNameTyping) {
  struct Case {
    const char* before;
    const char* typed;  // UTF-8, one character
    bool accepted;
  };
  // A digit is refused at the start but accepted after a letter. The Cyrillic letter is refused
  // although it is a letter, and "{" is the ASCII character right after "z", which tests the end
  // of the range.
  const Case cases[] = {
      {"", "1", false}, {"", "a", true},  {"a", "1", true},  {"", "_", true},
      {"a", "ж", false}, {"a", "{", false}, {"a", " ", false}, {"a", "Z", true},
  };
  // Typing needs neither a list nor a node; this test does not call checkAndStore.
  TEditObjectForm form(nullptr, nullptr, true);
  form.show();
  QLineEdit* line = form.shortNameEdit()->lineEdit();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " + " + c.typed);
    line->setText(QString::fromUtf8(c.before));
    line->setCursorPosition(line->text().size());
    const QString typed = QString::fromUtf8(c.typed);
    // The character travels in the event's text. The key code only tells letters from other
    // characters, so the Cyrillic letter is sent with Key_A too.
    QKeyEvent press(QEvent::KeyPress, typed.at(0).isLetter() ? Qt::Key_A : Qt::Key_unknown, Qt::NoModifier, typed);
    QApplication::sendEvent(line, &press);
    EXPECT_EQ(line->text(), QString::fromUtf8(c.before) + (c.accepted ? QString::fromUtf8(c.typed) : QString()));
    // The rule sees one byte. For the Cyrillic letter that is the first of its two UTF-8 bytes,
    // which must be refused as well.
    EXPECT_EQ(acceptsShortNameChar(c.before, c.typed[0]), c.accepted);
  }
  // The typing filter must let editing keys through: Backspace turns "ab" into "a".
  line->setText("ab");
  line->setCursorPosition(2);
  QTest::keyClick(line, Qt::Key_Backspace);
  EXPECT_EQ(line->text(), "a");
}

TEST(BaseOidEditor, InvalidOidKeepsTheEditorOpen) {
  TEditBaseOIDForm form("1.2.3");
  form.show();
  EXPECT_EQ(form.oid(), "1.2.3");
  form.oidEdit()->setTextValue("7.5");
  EditorMessage shown;
  shown.expect(mrOk);
  EXPECT_FALSE(form.checkInput());
  EXPECT_EQ(shown.text, QString::fromUtf8("Поле заполнено некорректно!"));
  // The same form takes a corrected value after the refusal, and oid() returns it without the
  // spaces.
  form.oidEdit()->setTextValue(" 1.3.6.1.4.1.99 ");
  EXPECT_TRUE(form.checkInput());
  EXPECT_EQ(form.oid(), "1.3.6.1.4.1.99");
}

}  // namespace
