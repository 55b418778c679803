// Check controls standing for bits of an options mask, and the tree edit
// box editing the groups of an entry tree.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/descr/edit_list.h"
#include "ctxviewer/components/CTreeEditBox.h"
#include "ctxviewer/components/CheckControl.h"
#include "ctxviewer/components/TCNumberEdit.h"
#include "ctxviewer/components/UXDateTimePicker.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/gui_test_env.h"

namespace {

// A shown form with one check control per flag, in the order given. The form owns the controls as
// their parent, so the pointers in the vector are valid only while the Group lives.
struct Group {
  QWidget form;
  std::vector<TCCheckControl*> controls;
  explicit Group(std::initializer_list<int> flags) {
    auto* v = new QVBoxLayout(&form);
    int i = 0;
    for (int f : flags) {
      auto* cc = new TCCheckControl(&form);
      cc->setObjectName(QString("cc%1").arg(i++));
      cc->setFlag(f);
      cc->setCaption(QString("bit %1").arg(f));
      v->addWidget(cc);
      controls.push_back(cc);
    }
    form.resize(260, 30 * static_cast<int>(controls.size()));
    form.show();
  }
};

// 5 is 1 + 4, so the first and third controls are checked, and an editor is enabled only while its
// control is checked. Reading back into 0xF0 gives 0xF5: the upper bits belong to no control and
// are kept.
TEST(CheckControl, MaskInAndOut) {
  Group g({1, 2, 4});
  ccSetChecked(&g.form, 5);
  EXPECT_TRUE(g.controls[0]->GetChecked());
  EXPECT_FALSE(g.controls[1]->GetChecked());
  EXPECT_TRUE(g.controls[2]->GetChecked());
  EXPECT_TRUE(g.controls[0]->editor()->isEnabled());
  EXPECT_FALSE(g.controls[1]->editor()->isEnabled());
  uint32_t mask = 0xF0;
  ccGetChecked(&g.form, mask);
  EXPECT_EQ(mask, 0xF5u);
  mask = 0xF7;   // an unchecked control clears its bit
  ccGetChecked(&g.form, mask);
  EXPECT_EQ(mask, 0xF5u);
  guitest::saveScreenshot(&g.form, "check_controls");

  // The flag 6 is 2 + 4. A mask of 2 lacks the 4 and leaves the control unchecked, while 7 holds
  // both bits, and its extra bit 1 does no harm.
  Group two({6});   // both bits are needed
  ccSetChecked(&two.form, 2);
  EXPECT_FALSE(two.controls[0]->GetChecked());
  ccSetChecked(&two.form, 7);
  EXPECT_TRUE(two.controls[0]->GetChecked());
}

TEST(CheckControl, GrayingReachesNestedPanels) {
  QWidget form;
  auto* outer = new TCCheckControl(&form);
  outer->setFlag(1);
  auto* panel = new QWidget(&form);
  auto* inner = new QWidget(panel);
  auto* nested = new TCCheckControl(inner);
  nested->setFlag(2);
  // Checked first, because an unchecked control's editor is disabled anyway and the check after
  // graying would then show nothing.
  nested->SetChecked(true);
  ccGrayControls(&form, 0, true);
  EXPECT_FALSE(outer->checkBox()->isEnabled());
  EXPECT_FALSE(nested->checkBox()->isEnabled());
  EXPECT_FALSE(nested->editor()->isEnabled());
  // The mask 3 covers the nested control's flag 2 as well, so only the missing recursion keeps
  // that control gray.
  ccGrayControls(&form, 3, false);   // without recursion the nested one stays gray
  EXPECT_TRUE(outer->checkBox()->isEnabled());
  EXPECT_FALSE(nested->checkBox()->isEnabled());
}

TEST(CheckControl, ReadOnlyDisablesTheEditorAtOnce) {
  Group g({1});
  TCCheckControl* cc = g.controls[0];
  cc->SetChecked(true);
  EXPECT_TRUE(cc->editor()->isEnabled());
  cc->SetReadOnly(true);
  EXPECT_FALSE(cc->editor()->isEnabled());
  // Two clicks would end on checked even if each one toggled the box, so what this pair shows is
  // that the editor stays disabled.
  QTest::mouseClick(cc->checkBox(), Qt::LeftButton);
  QTest::mouseClick(cc->checkBox(), Qt::LeftButton);
  EXPECT_TRUE(cc->GetChecked());
  EXPECT_FALSE(cc->editor()->isEnabled());
  cc->SetReadOnly(false);
  EXPECT_TRUE(cc->editor()->isEnabled());
}

TEST(CheckControl, TypedValues) {
  Group g({0x10});
  TCCheckControl* cc = g.controls[0];
  cc->setMustBeFilled(false);   // the required-value message is tried below
  int clicks = 0;
  cc->OnChkClick = [&](QObject*) { ++clicks; };
  struct Case {
    int type;
    uint64_t in;
    bool supported;
    uint64_t out;
  } cases[] = {
      {xvtInt, 1440, true, 1440},
      {xvtBool, 7, true, 1},
      {xvtTime, 3661, true, 3661},
      {xvtSet, 0x3, true, 0},   // a flags box without items checks nothing
      {xvtBin, 5, false, 0},
  };
  for (const Case& c : cases) {
    cc->SetType(c.type);
    // Clicks at least once per type, so that OnChkClick is counted, and a second time if the first
    // click unchecked the box. The value is then written and read with the control checked.
    QTest::mouseClick(cc->checkBox(), Qt::LeftButton);
    if (!cc->GetChecked()) QTest::mouseClick(cc->checkBox(), Qt::LeftButton);
    // The second argument becomes the control's flag, replacing 0x10, and getNumValue later sets
    // that same bit in a mask that starts at 0.
    EXPECT_EQ(cc->setNumValue(c.in, 0x20), c.supported) << c.type;
    if (!c.supported) continue;
    EXPECT_EQ(cc->flag(), 0x20);
    uint64_t value = 0;
    uint32_t mask = 0;
    EXPECT_TRUE(cc->getNumValue(value, mask)) << c.type;
    EXPECT_EQ(value, c.out) << c.type;
    EXPECT_EQ(mask, 0x20u) << c.type;
    // Back to 0x10 for the next type and for the string part below, where clearing this bit turns
    // 0xFF into 0xEF. The refused xvtBin value leaves the flag as it is.
    cc->setFlag(0x10);
  }
  EXPECT_GT(clicks, 0);

  cc->SetType(xvtStr);
  cc->SetChecked(false);
  char buf[8] = "xx";
  uint32_t mask = 0xFF;
  EXPECT_TRUE(cc->getStrValue(buf, sizeof buf, mask));   // unchecked: bit cleared, text empty
  EXPECT_EQ(mask, 0xEFu);
  EXPECT_STREQ(buf, "");
  cc->SetChecked(true);
  cc->setTextValue(TCString("a long text"));
  EXPECT_TRUE(cc->getStrValue(buf, sizeof buf, mask));
  // Seven characters and the terminator fill the 8 bytes, so the text is cut after "a long ". The
  // checked control also puts its bit back: 0xEF with 0x10 is 0xFF.
  EXPECT_STREQ(buf, "a long ");
  EXPECT_EQ(mask, 0xFFu);

  cc->setMustBeFilled(true);
  cc->setTextValue(TCString("  "));   // checked and required but empty: the message
  bool shown = false;
  // Set up before getStrValue, which does not return while the message form is open; the handler
  // closes the form from inside that wait.
  guitest::onModalOf("TMessageViewForm", [&](QWidget* m) {
    shown = true;
    static_cast<QDialog*>(m)->done(mrOk);
  });
  EXPECT_FALSE(cc->getStrValue(buf, sizeof buf, mask));
  EXPECT_TRUE(shown);
  cc->setMustBeFilled(false);
  // The text is still only blanks, but with the requirement off it counts as filled.
  EXPECT_TRUE(cc->isFilled(true));
}

// An entry tree: root "doc" with the groups "person" (name, age) and
// "address" (city, and the group "street" with house).
struct Tree {
  TCXEditsEntry root{"doc"};
  // Returns the new entry so that the caller can add entries below it. Groups have the type
  // xvtNone and an empty value; values are given as text, the number for the age too.
  static TCXEditsEntry* add(TCXEditsEntry* parent, const char* name, int type, const char* value = "") {
    TCXEditsEntry* e = parent->getSubEntries()->append(new TCXEditsEntry(name));
    e->setValueType(type);
    e->setValue(value);
    return e;
  }
  Tree() {
    root.setValueType(xvtNone);
    TCXEditsEntry* person = add(&root, "person", xvtNone);
    add(person, "name", xvtStr, "Ann");
    add(person, "age", xvtInt, "30");
    TCXEditsEntry* address = add(&root, "address", xvtNone);
    add(address, "city", xvtStr, "Kyiv");
    TCXEditsEntry* street = add(address, "street", xvtNone);
    add(street, "house", xvtStr, "7");
  }
  // The search goes below the first level, which "house" and "street" need. The names in this tree
  // are all different, so a name alone picks one entry.
  TCXEditsEntry* find(const char* name) { return root.findByName(name, true); }
};

TEST(TreeEditBox, GroupsBecomeNodesAndEditsGoBack) {
  Tree t;
  QWidget form;
  auto* box = new TCTreeEditBox(&form);
  box->resize(500, 300);
  form.resize(500, 300);
  form.show();
  box->setEntry(&t.root);
  QTreeWidget* tree = box->getTree();
  ASSERT_EQ(tree->topLevelItemCount(), 2);   // the root has no value: no node of its own
  // Under "address" only the group "street" becomes a node; "city" holds a value and is left to
  // the editors. The first group, "person", is opened at once, with an editor each for name and
  // age.
  EXPECT_EQ(tree->topLevelItem(1)->childCount(), 1);
  EXPECT_EQ(box->getEditors()->getEntry(), t.find("person"));
  EXPECT_EQ(box->getEditors()->GetEditorCount(), 2);

  auto* name = box->getEditors()->editorByName(TCString("name"));
  name->setFocus();
  // Selects the present "Ann", so that the typed text replaces it instead of being added to it.
  QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(name, "Bob");
  tree->setCurrentItem(tree->topLevelItem(1));   // another group: the edits go back first
  EXPECT_EQ(t.find("name")->getValue(), "Bob");
  EXPECT_EQ(box->getEditors()->getEntry(), t.find("address"));
  guitest::saveScreenshot(&form, "tree_edit_box");

  box->SetVertical(true);
  EXPECT_TRUE(tree->isVisible());
}

TEST(TreeEditBox, OneGroupHidesTheTree) {
  Tree t;
  QWidget form;
  auto* box = new TCTreeEditBox(&form);
  box->resize(400, 200);
  // A widget counts as visible only when its window is shown, so without this the check that the
  // tree comes back would fail.
  form.show();
  box->SetAutoHideTree(true);
  box->setEntry(t.find("address"));   // one group below it: only the editors box shows
  EXPECT_FALSE(box->getTree()->isVisible());
  // The editors go straight to "street", the only group below "address", and show its one value,
  // "house". The root has two groups to choose from, so setting it brings the tree back.
  EXPECT_EQ(box->getEditors()->getEntry(), t.find("street"));
  EXPECT_EQ(box->getEditors()->GetEditorCount(), 1);
  box->setEntry(&t.root);
  EXPECT_TRUE(box->getTree()->isVisible());
}

}  // namespace
