// The flags box, its check list and the true/false box, driven by keys and
// clicks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QToolButton>

#include "ctxviewer/components/TCFlagsBox.h"
#include "ctxviewer/gui_test_env.h"

namespace {

// Puts a flags box on a small shown form, so that clicks land on real geometry. The form is the
// box's parent and deletes it. Tests name items by value, not by row: clickItem drops the list and
// clicks the row, type goes through the edit's text, and the results are read back through
// GetChecked, text and checked.
struct Box {
  QWidget form;
  TCFlagsBox* box;
  explicit Box(std::initializer_list<std::pair<const char*, uint64_t>> items,
               TCCheckListType type = TCCheckListTypes::clsCheckboxes) {
    form.setObjectName("frmFlags");
    box = new TCFlagsBox(&form);
    box->setListType(type);
    for (auto& [caption, value] : items) box->AddItem(QString::fromUtf8(caption), value);
    form.resize(200, 120);
    form.show();
  }
  TCCheckListView* list() const { return box->list(); }
  QTreeWidgetItem* item(uint64_t value) const { return list()->ItemByValue(value); }
  bool checked(uint64_t value) const { return list()->isChecked(item(value)); }
  // Clicks only while the list is closed, so a run of clickItem calls works on one open list. A
  // failed ASSERT here leaves only this helper; the calling test goes on.
  void drop() {
    if (!box->GetDroppedDown()) QTest::mouseClick(box->button(), Qt::LeftButton);
    ASSERT_TRUE(box->GetDroppedDown());
  }
  void clickItem(uint64_t value) {
    drop();
    // visualItemRect gives viewport coordinates, so the click must go to the viewport and not to
    // the list widget itself.
    QRect r = list()->visualItemRect(item(value));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, r.center());
  }
  void type(const char* text) {
    box->setReadOnly(false);
    // Selecting everything first makes the typed text replace the old one; Return then commits it.
    box->selectAll();
    QTest::keyClicks(box, QString::fromUtf8(text));
    QTest::keyClick(box, Qt::Key_Return);
  }
};

TEST(FlagsBox, TypedNamesCheckTheirItems) {
  struct Case {
    const char* typed;
    uint64_t checked;
    const char* text;
  } cases[] = {
      {"[ A , B ]", 3, "[A,B]"},
      {"[]", 4, "[]"},           // the checks stay as they were
      {"[a, X]", 1, "[A]"},      // unknown names drop out, case does not matter
      {"B,C", 6, "[B,C]"},       // no brackets
  };
  for (const Case& c : cases) {
    Box b({{"A", 1}, {"B", 2}, {"C", 4}});
    // Starting from C shows whether typed names replace the old checks or add to them: "[a, X]"
    // must give 1, not 1|4 = 5.
    b.box->SetChecked(4);
    b.type(c.typed);
    EXPECT_EQ(b.box->GetChecked(), c.checked) << c.typed;
    EXPECT_EQ(b.box->text(), QString::fromUtf8(c.text)) << c.typed;
  }
}

TEST(FlagsBox, SetCheckedByListType) {
  Box flags({{"one", 1}, {"two", 2}, {"three", 3}});
  // With check boxes, the number is a bit mask and an item is checked when it shares a bit with
  // it: 1&2 is 0, while 2&2 and 3&2 are both 2.
  flags.box->SetChecked(2);
  EXPECT_FALSE(flags.checked(1));
  EXPECT_TRUE(flags.checked(2));
  EXPECT_TRUE(flags.checked(3));
  EXPECT_EQ(flags.box->text(), QString("[two,three]"));

  Box single({{"one", 1}, {"two", 2}}, TCCheckListTypes::clsSingleSelection);
  single.box->SetChecked(2);
  // Single selection compares whole values. 99 has the bits of both 1 and 2, yet it equals neither
  // item and the selection stays on 2.
  single.box->SetChecked(99);
  EXPECT_EQ(single.box->GetChecked(), 2u);
  EXPECT_EQ(single.box->text(), QString("[two]"));
}

TEST(FlagsBox, ClicksOnTheListHonourExclusionAndDisabledItems) {
  Box b({{"v1", 1}, {"v2", 2}, {"v3", 3}, {"v4", 4}, {"v6", 6}, {"x", 8}});
  // Checking x clears the items whose bits all lie inside the mask 0x6. 2, 4 and 6 go, but 3 stays
  // because its bit 1 is outside the mask.
  b.list()->SetItemExcluded(b.item(8), 0x6);
  for (uint64_t v : {1, 2, 3, 4, 6}) b.clickItem(v);
  // The checked values are ORed together: 1|2|3|4|6 = 7.
  EXPECT_EQ(b.box->GetChecked(), 7u);
  b.clickItem(8);
  struct {
    uint64_t value;
    bool checked;
  } after[] = {{1, true}, {2, false}, {3, true}, {4, false}, {6, false}, {8, true}};
  for (auto& a : after) EXPECT_EQ(b.checked(a.value), a.checked) << a.value;
  EXPECT_EQ(b.box->text(), QString("[v1,v3,x]"));
  EXPECT_TRUE(guitest::matchesGolden(b.list(), "flagsbox_list"));

  Box d({{"d1", 1}, {"d2", 2}, {"d3", 3}, {"d4", 4}});
  // The mask disables items that lie wholly within it: 1, 2 and 3 ignore their clicks, so only 4
  // gets checked.
  d.box->SetDisabledItems(0x3);
  for (uint64_t v : {1, 2, 3, 4}) d.clickItem(v);
  EXPECT_EQ(d.box->GetChecked(), 4u);
  EXPECT_FALSE(d.list()->ItemEnabled(d.item(3)));
  EXPECT_TRUE(d.list()->ItemEnabled(d.item(4)));

  Box s({{"s1", 1}, {"s2", 2}}, TCCheckListTypes::clsSingleSelection);
  // The same mask has no effect on the items of a single-selection list.
  s.box->SetDisabledItems(0x3);
  EXPECT_TRUE(s.list()->ItemEnabled(s.item(1)));
}

TEST(FlagsBox, KeyboardDropsTogglesAndCloses) {
  Box b({{"A", 1}, {"B", 2}});
  b.box->setFocus();
  QTest::keyClick(b.box, Qt::Key_Down, Qt::ControlModifier);
  ASSERT_TRUE(b.box->GetDroppedDown());
  // The keys keep going to the box while the list is open; Space acts on the list's current item,
  // so that is set first. Escape closes the list without undoing the check.
  b.list()->setCurrentItem(b.item(2));
  QTest::keyClick(b.box, Qt::Key_Space);
  QTest::keyClick(b.box, Qt::Key_Escape);
  EXPECT_FALSE(b.box->GetDroppedDown());
  EXPECT_EQ(b.box->GetChecked(), 2u);
  EXPECT_EQ(b.box->text(), QString("[B]"));
}

TEST(FlagsBox, ItemsAndHeight) {
  Box b({{"first", 5}});
  uint32_t seen = 0;
  b.box->OnItemChecked = [&seen](QObject*, QTreeWidgetItem*, uint32_t flag) { seen = flag; };
  // A value occurs once in the list: adding 5 again renames the existing item instead of making a
  // second row.
  b.box->AddItem("second", 5);
  EXPECT_EQ(b.list()->topLevelItemCount(), 1);
  EXPECT_EQ(b.item(5)->text(0), QString("second"));
  // The second column shows the value in hex, padded to at least four digits; longer values such
  // as 0x12345 keep all of theirs.
  EXPECT_EQ(b.item(5)->text(1), QString("0x0005"));
  EXPECT_EQ(fbxValueText(0x12345), QString("0x12345"));
  // In this form of AddItem the value is the third argument. The item arrives checked, and the
  // handler is told of it during the add.
  b.box->AddItem("data", 1, 0x10, 77);
  EXPECT_TRUE(b.checked(0x10));
  EXPECT_EQ(seen, 0x10u);

  // The sample has a mark above the capital and a tail below the line, so it spans the full height
  // of a row's text.
  int row = b.list()->fontMetrics().boundingRect(QString::fromUtf8("Йу")).height() + 6;
  Box one({{"only", 1}});
  one.box->setRowsVisible(10);
  one.list()->CalcHeight();
  EXPECT_EQ(one.list()->height(), 3 * row);
}

TEST(FlagsBox, DoubleClickCyclesSingleSelection) {
  Box b({{"zero", 0}, {"one", 1}, {"two", 2}}, TCCheckListTypes::clsSingleSelection);
  // Starts on the last item, so the first double click has to wrap round to the first one. Its
  // value 0 is an ordinary choice here, not an empty selection.
  b.box->SetChecked(2);
  QTest::mouseDClick(b.box, Qt::LeftButton);
  EXPECT_EQ(b.box->GetChecked(), 0u);
  EXPECT_EQ(b.box->text(), QString("[zero]"));
  QTest::mouseDClick(b.box, Qt::LeftButton);
  EXPECT_EQ(b.box->GetChecked(), 1u);
}

TEST(BoolBox, WordsInBothLanguages) {
  struct Case {
    const char* text;
    bool accepted;
    const char* value;
  } cases[] = {
      {"Так", true, "TRUE"}, {"ні", true, "FALSE"}, {"YES", true, "TRUE"}, {"Нет", true, "FALSE"},
      {"1", true, "TRUE"},   {"false", true, "FALSE"}, {"maybe", false, "TRUE"}, {" да", false, "TRUE"},
  };
  TCBoolBox box;
  box.setTextValue("1");
  for (const Case& c : cases) {
    // Refused words must leave the value alone. The reset to TRUE matters because the row before
    // "maybe" left FALSE. The leading space in " да" is enough for a refusal.
    if (!c.accepted) box.setTextValue("1");
    EXPECT_EQ(box.setTextValue(c.text), c.accepted) << c.text;
    EXPECT_EQ(box.getTextValue(), TCString(c.value)) << c.text;
  }
  QTest::mouseDClick(&box, Qt::LeftButton);
  EXPECT_EQ(box.getTextValue(), TCString("FALSE"));
}

}  // namespace
