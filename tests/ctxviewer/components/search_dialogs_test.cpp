// The find, list-find and sort dialogs, driven by clicks and keys on the
// modal forms.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "ctxviewer/components/FindInListViewWindow.h"
#include "ctxviewer/components/SortListParsWindow.h"
#include "ctxviewer/components/THistoryEdit.h"
#include "ctxviewer/components/TRadioGroup.h"
#include "ctxviewer/gui_test_env.h"
#include "list_view_fixture.h"

namespace {

using listtest::ShownList;

// Radio buttons and check boxes answer a click on their indicator.
void click(QAbstractButton* b) {
  const bool indicator = qobject_cast<QRadioButton*>(b) || qobject_cast<QCheckBox*>(b);
  QTest::mouseClick(b, Qt::LeftButton, {}, indicator ? QPoint(6, b->height() / 2) : b->rect().center());
}

// Button1 confirms and Button2 cancels. Confirming with an empty search text does nothing, and the
// direction group is enabled only while the search starts from the current row.
TEST(FindDialog, EmptyTextKeepsItOpenDirectionFollowsStart) {
  QString text = "untouched";
  bool fromBeginning = false, forward = false;
  bool stayedOpen = false, directionOffAtStart = false, directionOnFromCurrent = false;
  // The handler has to be registered before getSearchText, which blocks in the modal form. What it
  // sees is kept in the outer flags and checked after the form has closed.
  guitest::onNextModal([&](QWidget* w) {
    auto* f = qobject_cast<TCFindForm*>(w);
    ASSERT_NE(f, nullptr);
    // The caller's values seed both groups: button 0 stands for true and button 1 for false, so
    // two false values select index 1 twice.
    EXPECT_EQ(f->RadioGroup1->itemIndex(), 1);
    EXPECT_EQ(f->RadioGroup2->itemIndex(), 1);
    click(f->Button1);
    stayedOpen = f->isVisible();
    click(f->RadioGroup1->button(0));
    directionOffAtStart = !f->RadioGroup2->isEnabled();
    click(f->RadioGroup1->button(1));
    directionOnFromCurrent = f->RadioGroup2->isEnabled();
    // Forward is chosen while its group is still enabled; going back to the start then disables
    // the group. The choice must come back to the caller all the same.
    click(f->RadioGroup2->button(0));
    click(f->RadioGroup1->button(0));
    f->SearchEdit->lineEdit()->insert(QString::fromUtf8("ключ"));
    click(f->Button1);
  });
  // The result is false when the dialog was confirmed and true when it was cancelled.
  EXPECT_FALSE(getSearchText(text, fromBeginning, forward, nullptr));
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(directionOffAtStart);
  EXPECT_TRUE(directionOnFromCurrent);
  EXPECT_EQ(text, QString::fromUtf8("ключ"));
  EXPECT_TRUE(fromBeginning);
  EXPECT_TRUE(forward);  // the group's last setting

  guitest::onNextModal([](QWidget* w) {
    auto* f = qobject_cast<TCFindForm*>(w);
    QTest::keyClicks(f->SearchEdit->lineEdit(), "x");
    click(f->Button2);
  });
  // Cancelling leaves the caller's text alone, although "x" had been typed.
  EXPECT_TRUE(getSearchText(text, fromBeginning, forward, nullptr));
  EXPECT_EQ(text, QString::fromUtf8("ключ"));
}

TEST(FindDialog, HistoryKeptUnderTheCallersName) {
  QString text;
  bool fromBeginning = true, forward = true;
  guitest::onNextModal([](QWidget* w) {
    auto* f = qobject_cast<TCFindForm*>(w);
    QTest::keyClicks(f->SearchEdit->lineEdit(), "serial 42");
    click(f->Button1);
  });
  ASSERT_FALSE(getSearchText(text, fromBeginning, forward, "lvCerts"));
  // The history is loaded when the form is built, so it can be read without showing the dialog.
  // The name decides which history it is: the text kept for "lvCerts" does not appear under
  // "lvKeys".
  TCFindForm again(nullptr, true, true, "lvCerts");
  EXPECT_EQ(again.SearchEdit->historyList(), QStringList{"serial 42"});
  TCFindForm other(nullptr, true, true, "lvKeys");
  EXPECT_TRUE(other.SearchEdit->historyList().isEmpty());
}

// The combo box lists the whole-row entry first, so the column is its index less one: index 0
// gives -1 and index 2 gives column 1. "ROW2" finds the caption "row2" only while case is ignored.
TEST(FindInListDialog, ColumnChoiceCaseAndSeeding) {
  struct Case {
    int comboIndex;
    bool keepCase;
    const char* typed;
    int column;
    int found;
  } cases[] = {
      {0, false, "beta", -1, 1},   // "Все колонки": the whole row
      {1, false, "beta", 0, -1},   // the first column: captions only
      {1, false, "ROW2", 0, 2},
      {1, true, "ROW2", 0, -1},
      {2, false, "beta", 1, 1},
  };
  for (const Case& c : cases) {
    ShownList l({"N", "A"}, {{"row0", "alpha"}, {"row1", "beta"}, {"row2", "gamma"}});
    QStringList entries;
    guitest::onNextModal([&](QWidget* w) {
      auto* f = qobject_cast<TCFindInListForm*>(w);
      ASSERT_NE(f, nullptr);
      for (int i = 0; i < f->ComboBox1->count(); ++i) entries << f->ComboBox1->itemText(i);
      f->ComboBox1->setCurrentIndex(c.comboIndex);
      if (c.keepCase) click(f->CheckBoxNoIgnoreCase);
      QTest::keyClicks(f->SearchEdit->lineEdit(), c.typed);
      click(f->Button1);
    });
    // Unlike getSearchText, the result here tells whether a row was found.
    EXPECT_EQ(alvSearch(l.view, nullptr), c.found >= 0) << c.typed;
    EXPECT_EQ(entries, (QStringList{QString::fromUtf8("Все колонки"), "N", "A"}));
    EXPECT_EQ(l.view->searchInColumn(), c.column) << c.typed;
    EXPECT_EQ(l.view->foundRow(), c.found) << c.typed;
    EXPECT_EQ(l.view->findIgnoreCase(), !c.keepCase);

    // The next dialog starts from the list's choices.
    guitest::onNextModal([&](QWidget* w) {
      // The second form is opened on the same list, so it shows what the first one stored: column,
      // case setting and text, also when that search found nothing.
      auto* f = qobject_cast<TCFindInListForm*>(w);
      EXPECT_EQ(f->ComboBox1->currentIndex(), c.comboIndex);
      EXPECT_EQ(f->CheckBoxNoIgnoreCase->isChecked(), c.keepCase);
      EXPECT_EQ(f->SearchEdit->currentText(), QString(c.typed));
      click(f->Button2);
    });
    // Cancelled: the found row stays as it was.
    EXPECT_EQ(l.view->SearchItemDialog(true, nullptr), c.found >= 0) << c.typed;
  }
}

// A column can be picked from the combo box or typed by caption. A typed caption is looked up
// among the columns, "Код" giving 1, and one that no column has gives -1, still as a confirmed
// answer.
TEST(SortDialog, ChosenTypedAndUnknownColumns) {
  struct Case {
    const char* typed;  // null: pick by index
    int index;
    bool ascending;
    int column;
  } cases[] = {
      {nullptr, 2, true, 2},
      {"Код", -1, false, 1},
      {"Нет такой", -1, true, -1},
  };
  for (const Case& c : cases) {
    ShownList l({"N", "Код", "Имя"}, {{"1", "b", "z"}, {"2", "a", "y"}});
    int column = 0;
    // Starts from the opposite of the expected direction, so the check fails if the dialog does
    // not write the value back.
    bool ascending = !c.ascending;
    guitest::onNextModal([&](QWidget* w) {
      auto* f = qobject_cast<TSortListParsForm*>(w);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->ComboBox1->currentIndex(), 0);
      if (c.typed) {
        // The edit line already holds the caption of column 0; selecting it all makes the inserted
        // text replace it.
        f->ComboBox1->lineEdit()->selectAll();
        f->ComboBox1->lineEdit()->insert(QString::fromUtf8(c.typed));
      } else {
        f->ComboBox1->setCurrentIndex(c.index);
      }
      // Button 1 means ascending and button 0 descending.
      click(f->RadioGroup1->button(c.ascending ? 1 : 0));
      click(f->Button1);
    });
    // False again stands for a confirmed dialog.
    EXPECT_FALSE(getSortListPars(l.view, column, ascending));
    EXPECT_EQ(column, c.column) << c.index;
    EXPECT_EQ(ascending, c.ascending);
  }
}

TEST(SortDialog, ListSortsOnChangeOnly) {
  ShownList l({"N", "Код"}, {{"1", "b"}, {"2", "a"}, {"3", "c"}});
  TCAdvancedListView* v = l.view;
  // Cancelling must leave the list unsorted, with the sort column still at its initial -1.
  guitest::onNextModal([](QWidget* w) { click(qobject_cast<TSortListParsForm*>(w)->Button2); });
  v->SortDialog();
  EXPECT_EQ(v->sortColumn(), -1);
  guitest::onNextModal([](QWidget* w) {
    auto* f = qobject_cast<TSortListParsForm*>(w);
    f->ComboBox1->setCurrentIndex(1);
    // Descending: the codes b, a, c become c, b, a. The last step below expects this same order
    // after sorting has been switched off.
    click(f->RadioGroup1->button(0));
    click(f->Button1);
  });
  v->SortDialog();
  EXPECT_EQ(v->sortColumn(), 1);
  EXPECT_FALSE(v->SortGrown());
  EXPECT_EQ(l.column(1), (std::vector<std::string>{"c", "b", "a"}));
  // An unknown column switches sorting off and leaves the order.
  guitest::onNextModal([](QWidget* w) {
    auto* f = qobject_cast<TSortListParsForm*>(w);
    f->ComboBox1->lineEdit()->selectAll();
    QTest::keyClicks(f->ComboBox1->lineEdit(), "zz");
    click(f->Button1);
  });
  v->SortDialog();
  EXPECT_EQ(v->sortColumn(), -1);
  EXPECT_EQ(l.column(1), (std::vector<std::string>{"c", "b", "a"}));
}

}  // namespace
