// History edits: the list rules, the stored list across a new widget and a
// reread of the settings file, the pop-up's keys, and the registry helpers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QToolButton>

#include "ctxviewer/components/RegistryInfo.h"
#include "ctxviewer/components/TCompoundHistoryEdit.h"
#include "ctxviewer/components/THistoryEdit.h"
#include "ctxviewer/gui_test_env.h"
#include "tests/support/oracle.h"

namespace {

// Sends the event straight to the widget, so its handler has run on return and the window need not
// be active.
void focusIn(QWidget* w) {
  QFocusEvent e(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(w, &e);
}
// Types any text (QTest's key names cover ASCII only).
void typeText(QWidget* w, const QString& text) {
  // One key press per UTF-16 unit, with key code 0: the widget gets the character from the event's
  // text alone.
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
  }
}
void focusOut(QWidget* w) {
  QFocusEvent e(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(w, &e);
}

// An editor on a named form, entering one text per visit.
struct Form {
  QWidget form;
  TCompoundHistoryEdit* edit;
  // The object names decide where the history is stored: the form's name ends the key and the
  // editor's name is the value name. Tests that save therefore use form names of their own to keep
  // their lists apart.
  explicit Form(const char* formName, const char* editName = "edtHost", bool save = true) {
    form.setObjectName(formName);
    edit = new TCompoundHistoryEdit(&form);
    edit->setObjectName(editName);
    if (save) edit->SetSaveHistory(true);
    form.resize(240, 80);
    form.show();
  }
  // One complete visit: the old text is replaced, and by the time focus has left, the new text is
  // in the list.
  void enter(const QString& text) {
    focusIn(edit);
    edit->selectAll();
    typeText(edit, text);
    focusOut(edit);
  }
};

TEST(HistoryEdit, ListRules) {
  // The newest entry comes first. Texts that differ only in case count as one, Cyrillic included,
  // and the latest spelling wins. Beyond the limit the oldest go: with 3, "A" is dropped after
  // "D". A limit of 0 keeps nothing.
  struct Case {
    int max;
    std::vector<const char*> typed;
    QStringList expected;
  } cases[] = {
      {20, {"abc", "ABC"}, {"ABC"}},
      {3, {"A", "B", "C", "D"}, {"D", "C", "B"}},
      {20, {"Київ", "КИЇВ", "x"}, {"x", "КИЇВ"}},
      {0, {"A"}, {}},
  };
  for (const Case& c : cases) {
    // Saving is not switched on, so each case starts with an empty list although all share the
    // same names.
    Form f("frmRules", "edtRules", false);
    f.edit->SetMaxHistCount(c.max);
    for (const char* t : c.typed) f.enter(QString::fromUtf8(t));
    EXPECT_EQ(f.edit->items(), c.expected) << c.max;
  }
}

TEST(HistoryEdit, StoredListReturnsInANewEditor) {
  {
    Form f("frmMain");
    EXPECT_EQ(f.edit->regInfo()->Key(), TCString("Software\\Velmar\\frmMain"));
    EXPECT_EQ(f.edit->regInfo()->ValueName(), TCString("edtHost"));
    f.enter("first.example");
    f.enter("second.example");
    // No focus change follows this text, so only the editor's destruction can store it. That is
    // why the form has its own block.
    f.edit->setText("last.example");
  }  // the last value reaches the list as the editor goes
  // Rereading the file drops what is held in memory, so the next editor can only see what was
  // written to disk.
  TCRegistryStore::instance().reload();
  Form again("frmMain");
  focusIn(again.edit);
  EXPECT_EQ(again.edit->items(), QStringList({"last.example", "second.example", "first.example"}));

  // The file, read by Python.
  VY_NEED_ORACLE(vytest::Oracle::kPython3);
  // RawConfigParser lower-cases option names, hence 'edthost', and leaves percent signs alone. The
  // section is the registry key with slashes for backslashes.
  std::string script =
      "python3 -c \"import configparser,sys; c=configparser.RawConfigParser(); c.read(sys.argv[1]); "
      "print(c['Software/Velmar/frmMain']['edthost'])\" '" +
      TCRegistryStore::instance().fileName().str() + "'";
  int status = 0;
  std::string out = guitest::runCommand(script, &status);
  EXPECT_EQ(status, 0);
  // The line breaks between entries are stored as the visible characters \r\n, so the whole list
  // stays on one line of the file. Only the last newline is real; it comes from print.
  EXPECT_EQ(out, "sz:last.example\\r\\nsecond.example\\r\\nfirst.example\\r\\n\n");
}

TEST(HistoryEdit, SuffixAndTrimmingOnLoad) {
  // The suffix becomes a subkey below the form's key. It is shared by all editors, so the test
  // sets it back to empty at the end.
  SetHistKeySuffix("S1");
  {
    Form f("frmSuffix");
    QStringList many;
    for (int i = 0; i < 30; ++i) many << QString("e%1").arg(i);
    TRegistry reg;
    ASSERT_TRUE(reg.openKey("Software\\Velmar\\frmSuffix\\S1", true));
    std::string text;
    for (const QString& s : many) text += s.toStdString() + "\r\n";
    ASSERT_TRUE(reg.writeString("edtHost", text.c_str()));
    // The value was written after the editor was created, yet the editor shows it: the stored list
    // is read when focus arrives.
    focusIn(f.edit);
    // Loading keeps the front of the list, which holds the newest entries. Of e0 to e29, e0 to e19
    // remain under the default limit of 20.
    EXPECT_EQ(f.edit->items(), many.mid(0, 20));
    f.edit->ClearHistory();
  }
  SetHistKeySuffix("");
}

TEST(HistoryEdit, PopupKeys) {
  Form f("frmKeys");
  f.edit->setItems({"gamma", "beta", "alpha"});
  focusIn(f.edit);
  // Ctrl+Down steps through the closed list.
  QTest::keyClick(f.edit, Qt::Key_Down, Qt::ControlModifier);
  // Nothing is selected at first, so the first step takes the top entry; the steps follow list
  // order, not the alphabet.
  EXPECT_EQ(f.edit->text(), QString("gamma"));
  QTest::keyClick(f.edit, Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(f.edit->text(), QString("beta"));
  f.edit->setText("typed");
  // Escape on the closed list drops the typed text and returns to the entry last taken.
  QTest::keyClick(f.edit, Qt::Key_Escape);
  EXPECT_EQ(f.edit->text(), QString("beta"));

  // The open pop-up: typing selects by prefix, Enter takes the entry.
  QTest::mouseClick(f.edit->button(), Qt::LeftButton);
  ASSERT_TRUE(f.edit->GetDroppedDown());
  EXPECT_TRUE(guitest::matchesGolden(f.edit->popup(), "history_popup"));
  f.edit->clear();
  QTest::keyClicks(f.edit, "al");
  QTest::keyClick(f.edit, Qt::Key_Return);
  EXPECT_FALSE(f.edit->GetDroppedDown());
  EXPECT_EQ(f.edit->text(), QString("alpha"));

  // NoDrop: the button opens nothing, Ctrl+Up still steps.
  f.edit->setProperty("NoDrop", true);
  QTest::mouseClick(f.edit->button(), Qt::LeftButton);
  EXPECT_FALSE(f.edit->GetDroppedDown());
  // "alpha" is the third entry, so one step up gives "beta".
  QTest::keyClick(f.edit, Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(f.edit->text(), QString("beta"));
}

TEST(HistoryEdit, CtrlDEmptiesListAndStoreExceptWhenReadOnly) {
  for (bool readOnly : {false, true}) {
    // Separate form names keep the two passes from sharing a stored list.
    Form f(readOnly ? "frmClearRO" : "frmClear");
    f.enter("one");
    f.enter("two");
    // Set only after both visits, since those have to type into the editor.
    f.edit->setReadOnly(readOnly);
    f.edit->SetDroppedDown(true);
    ASSERT_TRUE(f.edit->GetDroppedDown());
    QTest::keyClick(f.edit, Qt::Key_D, Qt::ControlModifier);
    f.edit->SetDroppedDown(false);
    TRegistry reg;
    TCString stored;
    ASSERT_TRUE(reg.openKeyReadOnly(f.edit->regInfo()->Key()));
    // Clearing leaves the value in place with an empty text, so reading it succeeds in both
    // passes. The form is still alive, which shows that the store is updated at once and not on
    // closing.
    ASSERT_TRUE(reg.readString("edtHost", stored));
    EXPECT_EQ(f.edit->items().size(), readOnly ? 2 : 0) << readOnly;
    EXPECT_EQ(stored, TCString(readOnly ? "two\r\none\r\n" : "")) << readOnly;
  }
}

TEST(HistoryEdit, PartlyFilledMaskAddsNothing) {
  Form f("frmMask", "edtMask", false);
  f.edit->setEditMask("00-00;1;_");
  focusIn(f.edit);
  // The cursor must stand at the first mask position. "12" then fills two of the four required
  // digits; until all are there, the text value is empty and leaving adds nothing.
  f.edit->home(false);
  QTest::keyClicks(f.edit, "12");
  EXPECT_EQ(f.edit->getTextValue(), TCString(""));
  focusOut(f.edit);
  EXPECT_TRUE(f.edit->items().isEmpty());
}

TEST(HistoryEdit, ComboHistoryAndItsClearMenu) {
  QWidget form;
  form.setObjectName("frmCombo");
  auto* combo = new THistoryEdit(&form);
  combo->setObjectName("cbxSearch");
  combo->SetSaveHistory(true);
  combo->SetHText("needle");
  combo->SetHText("haystack");
  EXPECT_EQ(combo->historyList(), QStringList({"haystack", "needle"}));
  focusIn(combo);
  EXPECT_EQ(combo->count(), 2);
  // Calls the menu's handler directly, without opening the menu. The stored value becomes empty
  // rather than disappearing.
  combo->ClearPopupMenuClick();
  TRegistry reg;
  TCString stored;
  ASSERT_TRUE(reg.openKeyReadOnly("Software\\Velmar\\frmCombo"));
  ASSERT_TRUE(reg.readString("cbxSearch", stored));
  EXPECT_EQ(stored, TCString(""));
}

TEST(RegistryHelpers, ResultCodes) {
  EXPECT_EQ(mkRootKey(TRegistryRoots::hkLOCAL_MACHINE), 0x80000002u);
  TRegistry hklm(HKEY_LOCAL_MACHINE);
  // Creating a key under the machine root is refused; the tests write under the default root.
  EXPECT_FALSE(hklm.openKey("Software\\Velmar\\Any", true));

  TRegistry reg;
  ASSERT_TRUE(reg.openKey("Software\\Velmar\\Helpers", true));
  uint32_t v = 0;
  // The helpers return 0 for success and -1 for failure, but a failed read still fills the output
  // with the default.
  EXPECT_EQ(regReadInt(reg, "missing", v, 42), -1);
  EXPECT_EQ(v, 42u);
  // The largest 32-bit value must come back unsigned and must not be mistaken for the -1 result.
  EXPECT_EQ(regWriteInt(reg, "n", 0xFFFFFFFFu), 0);
  EXPECT_EQ(regReadInt(reg, "n", v, 0), 0);
  EXPECT_EQ(v, 0xFFFFFFFFu);

  char buf[5] = "????";
  EXPECT_EQ(regWriteString(reg, "long", "abcdefgh"), 0);
  // A text too long for the buffer is cut, not refused: five bytes hold "abcd" and the terminator,
  // and the result is still 0.
  EXPECT_EQ(regReadString(reg, "long", buf, sizeof buf, nullptr), 0);
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(regReadString(reg, "nothing", buf, sizeof buf, "dflt"), -1);
  EXPECT_STREQ(buf, "dflt");
  EXPECT_EQ(regReadString(reg, "n", buf, sizeof buf, "x"), -1);  // a number is not a text

  TCStringList empty, list;
  // An empty list is stored as a count of 0 with no values, which differs from a list that was
  // never written.
  EXPECT_EQ(regWriteStringList(reg, "E", empty), 0);
  TCStringList names;
  reg.openKey("Software\\Velmar\\Helpers", false);
  EXPECT_EQ(regReadInt(reg, "E_Count", v, 9), 0);
  EXPECT_EQ(v, 0u);
  EXPECT_FALSE(reg.valueExists("E_Value_0"));
  // The count promises three entries but only two exist. The read reports failure and still hands
  // over the two it found.
  regWriteInt(reg, "L_Count", 3);
  regWriteString(reg, "L_Value_0", "a");
  regWriteString(reg, "L_Value_1", "b");
  EXPECT_EQ(regReadStringList(reg, "L", list), -1);
  EXPECT_EQ(list.getCount(), 2);

  // The leading zero byte would end a text at once, so this shows that the length given is what
  // counts.
  const uint8_t bytes[] = {0, 1, 0xFE};
  uint8_t back[3] = {};
  EXPECT_EQ(regWriteBin(reg, "bin", bytes, 3), 0);
  EXPECT_EQ(regReadBin(reg, "bin", back, 3), 0);
  EXPECT_EQ(memcmp(bytes, back, 3), 0);
  // Key paths match regardless of case and with either kind of slash, but they must be complete
  // from the root.
  EXPECT_TRUE(existRegistryEntry("software/velmar/HELPERS"));
  EXPECT_FALSE(existRegistryEntry("Helpers"));  // no two keys share a section
}

}  // namespace
