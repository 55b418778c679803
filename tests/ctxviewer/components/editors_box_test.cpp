// The editor factory and the editors box over an entry tree of every value
// type read from a certificate profile: filled from the entries, edited by
// keys and read back into the entries.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLabel>
#include <QTest>
#include <QTimeEdit>

#include "core/cfg/xml_node_parser.h"
#include "core/descr/edit_list.h"
#include "core/descr/flag_sets.h"
#include "core/profiles/profile_list.h"
#include "core/profiles/profile_xml.h"
#include "ctxviewer/components/CEditorsBox.h"
#include "ctxviewer/components/EditorFactory.h"
#include "ctxviewer/components/TCDescriptedFlagsBox.h"
#include "ctxviewer/components/TCNumberEdit.h"
#include "ctxviewer/components/TCompoundHistoryEdit.h"
#include "ctxviewer/components/UXDateTimePicker.h"
#include "ctxviewer/components/UXDatetimeEditor.h"
#include "ctxviewer/framework/registry.h"
#include "ctxviewer/gui_test_env.h"
#include "rtl/log.h"

namespace {

// Drives the editors box from a certificate profile written as XML. The text is parsed, turned
// into a profile descriptor and then into a tree of entries; binding the tree to the box creates
// an editor per typed field, and getValues carries the edited texts back into the entries. The
// fixture does everything up to the binding, so a test can change entries before calling setEntry.
// The flag tables are registered under the names of the fields that use them, and this must happen
// before the box builds its editors.
const char* kProfileXml =
    "<profiles><worker capt=\"Працівник\" id=\"11\">"
    "  <subject><CN/></subject><presetExts/>"
    "  <editedExts><fields capt=\"Поля\">"
    "    <Country capt=\"Country\" type=\"str\" val=\"UA\"/>"
    "    <Note capt=\"Note\" type=\"str\" optional=\"yes\" opts=\"101\"/>"
    "    <Allowed capt=\"Allowed\" type=\"bool\" val=\"0\"/>"
    "    <Minutes capt=\"Minutes\" type=\"int\" val=\"30\"/>"
    "    <Born capt=\"Born\" type=\"date\" val=\"20240229000000\"/>"
    "    <Issued capt=\"Issued\" type=\"datetime\" val=\"20240229133005\"/>"
    "    <Blob capt=\"Blob\" type=\"bin\" optional=\"yes\"/>"
    "    <Policy capt=\"Policy\" type=\"obj\" val=\"1.2.840\"/>"
    "    <Mode capt=\"Mode\" type=\"enum\" val=\"2\"/>"
    "    <Usage capt=\"Usage\" type=\"set\" val=\"sign\"/>"
    "    <Start capt=\"Start\" type=\"time\" val=\"083000\"/>"
    "    <Opts capt=\"Opts\" type=\"flags\" val=\"0x5\"/>"
    "    <Path capt=\"Path\" type=\"binFile\" optional=\"yes\"/>"
    "    <Extra capt=\"Extra\" type=\"aux\" optional=\"yes\"/>"
    "    <Plain capt=\"Plain\" type=\"smp\" optional=\"yes\"/>"
    "    <Secret capt=\"Secret\" type=\"passw\" optional=\"yes\"/>"
    "    <Gap capt=\"Gap\" type=\"none\"/>"
    "  </fields></editedExts>"
    "</worker></profiles>";

const TCFBoxField kModes[] = {{"one", "Один", 1, 0}, {"two", "Два", 2, 0}, {"three", "Три", 3, 0}, {"", "", 0, 0}};
const TCFBoxField kEditorUsage[] = {{"sign", "Підпис", 1, 0}, {"encrypt", "Шифрування", 2, 0}, {"", "", 0, 0}};
const TCFBoxField kOpts[] = {{"a", "A", 1, 0}, {"b", "B", 2, 0}, {"c", "C", 4, 0}, {"", "", 0, 0}};

// Members are destroyed in reverse order, so the form and the box in it go before the profile and
// the parser. Keep the declarations in this order, because the box works on entries that belong to
// the profile.
class EditorsBox : public testing::Test {
 protected:
  void SetUp() override {
    // The registry is global and is cleared in TearDown; without these sets the three flag boxes
    // would have no items to show or check.
    addFBFields("Mode", kModes);
    addFBFields("Usage", kEditorUsage);
    addFBFields("Opts", kOpts);
    parser_ = std::make_unique<TCXMLNodeParser>();
    ASSERT_EQ(parser_->doParse(kProfileXml), 0);
    ASSERT_TRUE(initProfile(parser_->rootPtr()->findNode("worker"), &profile_));
    ASSERT_EQ(profile_.editedExtList.count(), 1);
    fields_ = profile_.editedExtList.at(0);
    // Seventeen counts every field in the XML, including Gap, which later gets no editor.
    ASSERT_EQ(fields_->subEntries()->count(), 17);
    form_.resize(420, 600);
    box_ = new TCEditorsBox(&form_);
    box_->resize(400, 580);
    form_.show();
  }
  void TearDown() override { clearFBRegistry(); }
  // Gives the entry behind a field, so tests can compare what the box shows with what the entry
  // holds.
  TCXEditsEntry* field(const char* name) { return fields_->subEntries()->find(name, false); }
  template <typename T>
  T* editor(const char* name) {
    // The cast gives null for an unknown name or an editor of another class. Most callers use the
    // result at once, so T has to be the real class or one of its bases; TCompoundEdit fits them
    // all.
    return qobject_cast<T*>(box_->editorByName(TCString(name)));
  }

  std::unique_ptr<TCXMLNodeParser> parser_;
  TCXProfileDescriptor profile_;
  TCXEditsEntry* fields_ = nullptr;
  QWidget form_;
  TCEditorsBox* box_ = nullptr;
};

TEST_F(EditorsBox, OneEditorOfTheRightKindPerTypedField) {
  box_->setEntry(fields_);
  EXPECT_EQ(box_->GetEditorCount(), 16);   // the xvtNone field has no row
  EXPECT_EQ(box_->editorByName(TCString("Gap")), nullptr);
  // Several value types share an editor class and differ only in its settings. enum, set and flags
  // all use the flags box, yet enum and flags read as numbers ("0x2", "0x5") while set reads as
  // names ("sign").
  struct Case {
    const char* name;
    const char* cls;
    const char* text;
  } cases[] = {
      {"Country", "TCompoundHistoryEdit", "UA"},
      {"Allowed", "TCBoolBox", "FALSE"},
      {"Minutes", "TCNumberEdit", "30"},
      {"Born", "TUXDateTimePicker", "20240229000000"},
      {"Issued", "TUXDatetimeEditor", "20240229133005"},
      {"Blob", "TCFileNameEdit", ""},
      {"Policy", "TCOIDEdit", "1.2.840"},
      {"Mode", "TCDescriptedFlagsBox", "0x2"},
      {"Usage", "TCDescriptedFlagsBox", "sign"},
      {"Start", "TUXDateTimePicker", "083000"},
      {"Opts", "TCDescriptedFlagsBox", "0x5"},
      {"Path", "TCompoundHistoryEdit", ""},
      {"Extra", "TCompoundHistoryEdit", ""},
      {"Plain", "TCompoundHistoryEdit", ""},
      {"Secret", "TCompoundEdit", ""},
  };
  for (const Case& c : cases) {
    TCompoundEdit* e = box_->editorByName(TCString(c.name));
    ASSERT_NE(e, nullptr) << c.name;
    // className gives the exact class of the object; a qobject_cast would also accept a class
    // derived from the expected one.
    EXPECT_STREQ(e->metaObject()->className(), c.cls) << c.name;
    EXPECT_EQ(e->getTextValue().str(), c.text) << c.name;
    EXPECT_EQ(box_->entryOfEditor(e), field(c.name)) << c.name;
  }
  EXPECT_EQ(editor<TCompoundEdit>("Secret")->echoMode(), QLineEdit::Password);
  // An enum holds one value, so its list allows a single choice, unlike the other two uses of the
  // same box.
  EXPECT_EQ(editor<TCDescriptedFlagsBox>("Mode")->listType(), TCCheckListTypes::clsSingleSelection);
  EXPECT_TRUE(editor<TCDescriptedFlagsBox>("Usage")->convertValue());
  // The star marks a field that must be filled. Country has no optional attribute and gets one;
  // Note is optional and does not.
  EXPECT_EQ(box_->labelOf(box_->editorByName(TCString("Country")))->text(), QString("Country*:"));
  EXPECT_EQ(box_->labelOf(box_->editorByName(TCString("Note")))->text(), QString("Note:"));
  guitest::saveScreenshot(&form_, "editors_box");

  TCXEditsEntry* usage = field("Usage");   // a set bound alone: one row, not one per member
  TCEditorsBox single;
  single.resize(300, 100);
  single.setEntry(usage);
  EXPECT_EQ(single.GetEditorCount(), 1);

  TCEditorsBox plain;   // without marks
  // The marks are switched off before the entry is bound, so the labels are built without them.
  plain.setMarkRequiredFields(false);
  plain.resize(300, 600);
  plain.setEntry(fields_);
  EXPECT_EQ(plain.labelOf(plain.editorByName(TCString("Country")))->text(), QString("Country:"));
}

TEST_F(EditorsBox, KeyboardEditsLandInTheEntries) {
  box_->setEntry(fields_);
  // Ctrl+A selects the old text first, so the typed keys replace it instead of being added to it.
  auto typeInto = [](QWidget* w, const char* text) {
    w->setFocus();
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w, text);
  };
  typeInto(editor<TCompoundEdit>("Country"), "PL");
  // The blanks around the word are there to be trimmed: the entry must receive "remark".
  typeInto(editor<TCompoundEdit>("Note"), "  remark ");
  typeInto(editor<TCNumberEdit>("Minutes"), "1440");
  // The identifier editor drops the letter, so "1.3.a6" ends up as "1.3.6".
  typeInto(editor<TCompoundEdit>("Policy"), "1.3.a6");
  typeInto(editor<TCompoundEdit>("Secret"), "Pw#12345");
  auto* born = editor<TUXDateTimePicker>("Born")->DTPicker();
  born->setFocus();
  // The arrow keys step the current section only, so the section has to be chosen first; otherwise
  // another part of the date could change.
  born->setCurrentSection(QDateTimeEdit::DaySection);
  QTest::keyClick(born, Qt::Key_Down);   // 29 February -> 28 February
  auto* start = editor<TUXDateTimePicker>("Start")->DTPicker();
  start->setFocus();
  start->setCurrentSection(QDateTimeEdit::HourSection);
  QTest::keyClick(start, Qt::Key_Down);   // 08:30 -> 07:30
  auto* issued = editor<TUXDatetimeEditor>("Issued")->timePicker();
  issued->setFocus();
  issued->setCurrentSection(QDateTimeEdit::SecondSection);
  // One step up in the seconds section turns 13:30:05 into 13:30:06.
  QTest::keyClick(issued, Qt::Key_Up);
  auto* allowed = editor<TCBoolBox>("Allowed");
  allowed->SetChecked(1);
  auto* opts = editor<TCDescriptedFlagsBox>("Opts");
  opts->SetDroppedDown(true);
  // The field starts as 0x5, bits 1 and 4. Clicking the item with value 2 adds that bit and gives
  // 0x7.
  opts->list()->clickItem(opts->list()->ItemByValue(2));
  opts->SetDroppedDown(false);
  EXPECT_TRUE(box_->isModified());

  // This call writes the editors' texts into the entries. Mode and Usage were not touched and must
  // come back with their original values.
  ASSERT_TRUE(box_->getValues());
  struct Case {
    const char* name;
    const char* value;
  } cases[] = {
      {"Country", "PL"},  {"Note", "remark"},  {"Minutes", "1440"},          {"Policy", "1.3.6"},
      {"Secret", "Pw#12345"}, {"Born", "20240228000000"}, {"Start", "073000"}, {"Issued", "20240229133006"},
      {"Allowed", "TRUE"},   {"Opts", "0x7"},    {"Mode", "0x2"},   {"Usage", "sign"},
  };
  for (const Case& c : cases) EXPECT_EQ(field(c.name)->getValue(), c.value) << c.name;

  // Binding the same entry again only reloads the values.
  field("Country")->setValue("DE");
  box_->setEntry(fields_);
  EXPECT_EQ(editor<TCompoundEdit>("Country")->text(), QString("DE"));
  // Several optional fields are empty at this point and are not reported; only a required one
  // counts.
  EXPECT_EQ(box_->haseNotFilled(), nullptr);
  // Blanks alone do not fill a required field, so the box must point to this editor.
  editor<TCompoundEdit>("Country")->setText("   ");
  EXPECT_EQ(box_->haseNotFilled(), box_->editorByName(TCString("Country")));
}

TEST_F(EditorsBox, ReadOnlyAndEntryStates) {
  // The entry is disabled before binding, so the editor has to take its first state from it.
  field("Minutes")->disable(true);
  box_->setEntry(fields_);
  EXPECT_FALSE(editor<TCompoundEdit>("Minutes")->isEnabled());
  EXPECT_TRUE(editor<TCompoundEdit>("Country")->isEnabled());
  box_->SetReadOnly(true);
  for (int i = 0; i < box_->GetEditorCount(); ++i) EXPECT_FALSE(box_->GetControls(i)->isEnabled()) << i;
  // Leaving read-only must not simply enable everything: Minutes stays disabled because its entry
  // is.
  box_->SetReadOnly(false);   // each editor follows its entry again
  EXPECT_FALSE(editor<TCompoundEdit>("Minutes")->isEnabled());
  EXPECT_TRUE(editor<TCompoundEdit>("Country")->isEnabled());
  EXPECT_TRUE(editor<TCompoundEdit>("Policy")->isEnabled());
}

// Editors are found by name, so a second field with the same name could not be told apart. The
// first keeps its editor and the box logs the name of the other.
TEST_F(EditorsBox, SecondFieldOfOneNameGetsNoEditor) {
  // The log hook is a plain function pointer, so the lambda cannot capture and needs a static. It
  // is cleared because a static keeps its lines if the test is repeated in one process.
  static std::vector<std::string> lines;
  lines.clear();
  TCsLogOutFunc previous = csSetLogOutFunc([](uint32_t, const char* text) { lines.push_back(text); });
  TCXEditsEntry* copy = field("Country")->duplicate(nullptr);
  fields_->getSubEntries()->append(copy);
  box_->setEntry(fields_);
  // The previous hook is put back before any check, so later log output no longer goes into the
  // list.
  csSetLogOutFunc(previous);
  // There are now 18 fields, but the count stays at 16: neither Gap nor the copy has an editor.
  EXPECT_EQ(box_->GetEditorCount(), 16);
  EXPECT_EQ(box_->entryOfEditor(box_->editorByName(TCString("Country"))), field("Country"));
  bool logged = false;
  for (const std::string& l : lines) logged = logged || l.find("Country") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(EditorsBox, HistoryOnlyWhereAllowed) {
  box_->setEntry(fields_);
  EXPECT_TRUE(editor<TCompoundHistoryEdit>("Country")->saveHistory());
  EXPECT_FALSE(editor<TCompoundHistoryEdit>("Note")->saveHistory());   // flag 0x100
  // A password field gets the plain edit, which is not a history edit at all, so there is no
  // setting that could make it keep its text.
  EXPECT_EQ(qobject_cast<TCompoundHistoryEdit*>(box_->editorByName(TCString("Secret"))), nullptr);
  {
    // The inner block destroys this registry object before the setting is read.
    TRegistry reg;
    ASSERT_TRUE(reg.openKey("Editors", true));
    ASSERT_TRUE(reg.writeInteger("History", 0));
  }
  EXPECT_FALSE(editorsHistoryEnabled());
  // Binding the same entry again only reloads values, so without Reset the old editors, and their
  // history setting, would stay.
  box_->Reset();
  box_->setEntry(fields_);
  EXPECT_FALSE(editor<TCompoundHistoryEdit>("Country")->saveHistory());
  TRegistry reg;
  ASSERT_TRUE(reg.openKey("Editors", true));
  // The value outlives the test, so it is removed; with no value stored, history counts as
  // enabled.
  reg.deleteValue("History");
  EXPECT_TRUE(editorsHistoryEnabled());
}

}  // namespace
