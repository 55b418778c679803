// The check-box group: tags, bit offset, clicks, limits and layout.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTest>

#include "ctxviewer/components/TCheckBoxes.h"
#include "ctxviewer/gui_test_env.h"

namespace {

// Each case writes a mask, checks the boxes and reads the mask back. 0x0D is 8 + 4 + 1: bit 0
// belongs to no box, so it is dropped and 0x0C comes back. Run has no tag and takes its index, bit
// 2, which is also Read's value 4, so 0x04 checks both.
TEST(CheckBoxes, TagsAndPlainBits) {
  struct Case {
    uint32_t written;
    std::vector<bool> boxes;
    uint32_t read;
  } cases[] = {
      {0x0D, {true, true, true}, 0x0C},   // Run stands for bit 2
      {0x08, {false, true, false}, 0x08},
      {0x04, {true, false, true}, 0x04},
      {0x00, {false, false, false}, 0x00},
  };
  TCheckBoxes group;
  group.SetStrings({"Read|4", "Write|8", "Run"});
  ASSERT_EQ(group.GetButtonCount(), 3);
  EXPECT_EQ(group.GetButtons(0)->text(), QString("Read"));
  EXPECT_EQ(TCheckBoxes::tagOf(group.GetButtons(2)), 0u);
  for (const Case& c : cases) {
    group.SetChecked(c.written);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(group.GetIsChecked(i), c.boxes[i]) << c.written << " box " << i;
    EXPECT_EQ(group.GetChecked(), c.read) << c.written;
  }
}

TEST(CheckBoxes, OffsetAndClicks) {
  QWidget form;
  auto* group = new TCheckBoxes(&form);
  group->resize(200, 120);
  group->setProperty("BitsOffset", 4u);
  group->SetStrings({"a", "b", "c"});
  form.show();
  std::vector<quint32> flags;
  QObject::connect(group, &TCheckBoxes::OnChekBoxClick, [&flags](QObject*, quint32 f) { flags.push_back(f); });
  QCheckBox* second = group->GetButtons(1);
  // The click lands near the left edge, where the check mark is drawn, because the middle of a
  // wide box can lie beyond its short label.
  QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(6, second->height() / 2));
  EXPECT_EQ(flags, std::vector<quint32>{0x20});
  EXPECT_EQ(group->GetChecked(), 0x20u);
  group->SetChecked(0x10);
  EXPECT_TRUE(group->GetIsChecked(0));
  EXPECT_FALSE(group->GetIsChecked(1));
  // SetChecked signals too, once for each box that changes, with that box's own bit and not the
  // whole mask: 0x10 goes on, then 0x20 goes off.
  EXPECT_EQ(flags, (std::vector<quint32>{0x20, 0x10, 0x20}));
  group->SetEnabledFlag(0x5);
  EXPECT_EQ(group->GetEnabledFlag(), 0x5u);
  EXPECT_TRUE(guitest::matchesGolden(&form, "checkboxes"));
}

TEST(CheckBoxes, LimitsColumnsAndHeight) {
  QStringList lines;
  for (int i = 0; i < 33; ++i) lines << QString("box %1").arg(i);
  TCheckBoxes big;
  big.SetStrings(lines);
  EXPECT_EQ(big.GetButtonCount(), 32);
  EXPECT_EQ(big.items().size(), 32);
  big.SetStrings({"x", "y"});
  // No event loop runs in between, so the 32 earlier boxes must be deleted by the time SetStrings
  // returns.
  EXPECT_EQ(big.findChildren<QCheckBox*>().size(), 2);

  TCheckBoxes group;
  group.setProperty("AjustHeight", true);
  group.resize(300, 1000);
  group.SetStrings({"1", "2", "3", "4", "5", "6"});
  int boxH = group.GetButtons(0)->height();
  group.setProperty("AjustHeight", false);
  // Room for four rows at the measured box height, so six boxes need a second column.
  group.resize(300, 4 * (boxH + 2));
  group.ArrangeButtons();
  QCheckBox* first = group.GetButtons(0);
  QCheckBox* last = group.GetButtons(5);
  EXPECT_GT(last->x(), first->x());
  EXPECT_EQ(first->width(), (300 - 4) / 2);
  group.setProperty("AjustHeight", true);
  group.resize(300, 4 * (boxH + 2) + 1);
  group.ArrangeButtons();
  int columnBottom = 0;
  // The last match is the lowest box of the first column; QRect's bottom() is one pixel short of
  // the true edge, hence the + 1.
  for (int i = 0; i < 6; ++i)
    if (group.GetButtons(i)->x() == first->x()) columnBottom = group.GetButtons(i)->geometry().bottom() + 1;
  EXPECT_GT(group.GetButtons(5)->x(), first->x());
  EXPECT_EQ(group.height(), columnBottom + 2);
}

}  // namespace
