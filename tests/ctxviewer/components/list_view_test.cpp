// The advanced list view: sorting by header clicks, search, clipboard, keys,
// found-row highlight and printing to PDF read back with pdftotext.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPageSize>
#include <QPrinter>

#include "ctxviewer/gui_test_env.h"
#include "list_view_fixture.h"
#include "pdf_oracle.h"
#include "tests/support/oracle.h"

namespace {

using listtest::ShownList;
using Strings = std::vector<std::string>;

// The steps share one list, so each depends on the sort left by the one before. Clicking the
// sorted column again flips the direction, and clicking another column starts ascending there.
TEST(AdvancedListView, HeaderClicksSortUpThenDownWithImages) {
  ShownList l({"N", "Имя", "Код"}, {{"1", "б", "z"}, {"2", "А", "y"}, {"3", "г", "x"}, {"4", "В", "w"}});
  TCAdvancedListView* v = l.view;
  v->setProperty("SortIncrImageIndex", 5);
  v->setProperty("SortDecrImageIndex", 6);
  struct Step {
    int click;
    bool grown;
    Strings names;
    // Expected image index of each column header, -1 for no arrow. At most one column carries an
    // arrow: 5 when ascending, 6 when descending, as set through the two properties above.
    std::vector<int> images;
  } steps[] = {
      {1, true, {"А", "б", "В", "г"}, {-1, 5, -1}},   // user locale, case ignored
      {1, false, {"г", "В", "б", "А"}, {-1, 6, -1}},
      {2, true, {"В", "г", "А", "б"}, {-1, -1, 5}},   // the old arrow goes away
  };
  for (const Step& s : steps) {
    l.clickHeader(s.click);
    EXPECT_EQ(v->sortColumn(), s.click);
    EXPECT_EQ(v->SortGrown(), s.grown);
    // The names column is read in all steps, also when the click sorts by column 2: ordering the
    // codes w, x, y, z puts the names in the order В, г, А, б.
    EXPECT_EQ(l.column(1), s.names);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(v->GetAColumn(c)->imageIndex(), s.images[c]) << c;
  }
  EXPECT_EQ(v->GetSortColumnCaption(), QString("Код"));
  // The caption is resolved to a column index, here 1. A caption that no column has leaves the
  // sort column as it was, which the "none" call below checks.
  v->SetSortColumnCaption(QString::fromUtf8("Имя"));
  EXPECT_EQ(v->sortColumn(), 1);
  v->SetSortColumnCaption("none");
  EXPECT_EQ(v->sortColumn(), 1);
  // A column beyond the last is kept and sorts nothing.
  const Strings before = l.column(1);
  v->SetSortColumn(7);
  EXPECT_EQ(v->sortColumn(), 7);
  EXPECT_EQ(l.column(1), before);
}

// A row with too few sub-items compares as 0 with any row, in either argument order. Its place
// after a sort is therefore not fixed, and the checks on order leave it out.
TEST(AdvancedListView, RowsWithoutTheColumnCompareEqualAndCustomCompare) {
  ShownList l({"N", "Value"}, {{"a", "10"}, {"short"}, {"b", "9"}, {"c", "100"}});
  TCAdvancedListView* v = l.view;
  v->SetSortColumn(1);
  for (int i = 0; i < 4; ++i) {
    // Sorting may have moved the short row, so its index is looked up by caption instead of being
    // taken from the order of insertion.
    const int shortRow = [&] {
      for (int r = 0; r < 4; ++r)
        if (v->Item(r).caption == "short") return r;
      return -1;
    }();
    // Both argument orders are tried, and i also reaches the short row itself, so a comparison
    // that treats a lacking text as smaller on one side would show up here.
    EXPECT_EQ(v->lvCompare(shortRow, i), 0);
    EXPECT_EQ(v->lvCompare(i, shortRow), 0);
  }
  EXPECT_EQ(v->Count(), 4);
  Strings values;
  for (const std::string& s : l.column(1))
    if (s != "<none>") values.push_back(s);
  EXPECT_EQ(values, (Strings{"10", "100", "9"}));  // text order by default

  int calls = 0;
  // The handler replaces the text comparison with a numeric one and follows the usual sign rule:
  // negative, zero or positive. It returns the ascending result; the list turns it round for a
  // descending sort.
  v->OnColumnsCompare = [&calls](TCAdvancedListView*, const QString& a, const QString& b, int column) {
    ++calls;
    EXPECT_EQ(column, 1);
    return a.toInt() - b.toInt();
  };
  v->SetSortColumn(1);  // the same column again: descending
  values.clear();
  for (const std::string& s : l.column(1))
    if (s != "<none>") values.push_back(s);
  // Numeric descending order. Text order reversed would give 9, 100, 10, so this result can come
  // about only through the handler.
  EXPECT_EQ(values, (Strings{"100", "10", "9"}));
  EXPECT_GT(calls, 0);
  int sorted = 0;
  // Set after the earlier sorts, so the count covers just the change to column 0, which must raise
  // the event once.
  v->OnSortItems = [&sorted](TCAdvancedListView*) { ++sorted; };
  v->SetSortColumn(0);
  EXPECT_EQ(sorted, 1);
}

// Each case runs on a new list, so no focus, selection or found row carries over. "alpha" stands
// in rows 0 and 2 with different case, which tells apart the direction, the starting row and the
// case setting.
TEST(AdvancedListView, SearchCases) {
  struct Case {
    const char* name;
    const char* text;
    // fromBeginning outranks the other two: the first case starts with row 3 focused, asks for
    // backward and skipCurrent, and still finds row 0. The direction and the skipping count for
    // searches from the current row.
    bool fromBeginning, forward, skipCurrent;
    // -1 searches the whole row, 0 the caption, and 1 and up the sub-items. "beta" is a sub-item
    // in column 1, so column 0 misses it and column 1 finds row 3.
    int column;
    int focused;     // row focused before the search (-1 none)
    bool ignoreCase;
    int found;       // -1: not found
    // A failed search raises the event once, with an empty text as well; a successful one raises
    // none.
    int notFoundEvents;
  } cases[] = {
      {"from the start, skipCurrent, backward", "alpha", true, false, true, -1, 3, true, 0, 0},
      {"next from the current row", "alpha", false, true, true, -1, 0, true, 2, 0},
      {"backward from the current row", "alpha", false, false, true, -1, 2, true, 0, 0},
      {"next from the last row", "alpha", false, true, true, -1, 3, true, -1, 1},
      {"case kept", "ALPHA", true, true, false, -1, -1, false, -1, 1},
      {"case ignored", "ALPHA", true, true, false, -1, -1, true, 0, 0},
      {"Cyrillic ignoring case", "ЯБЛОКО", true, true, false, -1, -1, true, 1, 0},
      {"caption only", "beta", true, true, false, 0, -1, true, -1, 1},
      {"one column", "beta", true, true, false, 1, -1, true, 3, 0},
      {"caption column", "row2", true, true, false, 0, -1, true, 2, 0},
      {"empty text", "", true, true, false, -1, -1, true, -1, 1},
  };
  for (const Case& c : cases) {
    ShownList l({"N", "A", "B"},
                {{"row0", "alpha", "x"}, {"row1", "яблоко", "y"}, {"row2", "Alpha", "z"}, {"row3", "beta", "q"}});
    TCAdvancedListView* v = l.view;
    int events = 0;
    QString missing;
    v->OnValueNotFound = [&](TCAdvancedListView*, const QString& value) {
      ++events;
      missing = value;
    };
    // The case setting belongs to the list and is not an argument of the search, so it has to be
    // set first.
    v->SetFindIgnoreCase(c.ignoreCase);
    // Searches that do not start from the beginning go from the focused row, so the focus must be
    // placed before the call.
    if (c.focused >= 0) v->SetItemFocused(c.focused);
    const bool found = v->SearchTextEx(QString::fromUtf8(c.text), c.fromBeginning, c.forward, c.skipCurrent, c.column);
    EXPECT_EQ(found, c.found >= 0) << c.name;
    EXPECT_EQ(v->foundRow(), c.found) << c.name;
    EXPECT_EQ(events, c.notFoundEvents) << c.name;
    if (events) { EXPECT_EQ(missing, QString::fromUtf8(c.text)) << c.name; }
    // A hit also moves the focus to the found row and selects it.
    if (found) {
      EXPECT_EQ(v->ItemFocused(), c.found) << c.name;
      EXPECT_TRUE(v->IsSelected(c.found)) << c.name;
    }
    // The column and text are remembered even when nothing was found; SearchNext and SearchPrev
    // take no arguments and rely on what the list has kept.
    EXPECT_EQ(v->searchInColumn(), c.column) << c.name;
    EXPECT_EQ(v->GetFindString(), QString::fromUtf8(c.text)) << c.name;
  }
}

TEST(AdvancedListView, SearchNextWalksAndHighlightEndsOnMove) {
  ShownList l({"N", "A"}, {{"k1", "x"}, {"k2", "y"}, {"k3", "x"}});
  TCAdvancedListView* v = l.view;
  int events = 0;
  v->OnValueNotFound = [&](TCAdvancedListView*, const QString&) { ++events; };
  // An empty list finds nothing and raises nothing.
  ShownList empty({"N"}, {});
  EXPECT_FALSE(empty.view->SearchText("x", true, true, false));
  EXPECT_EQ(events, 0);

  ASSERT_TRUE(v->SearchText("x", true, true, false));
  EXPECT_EQ(v->foundRow(), 0);
  // Row 0 has no row before it, so going back is off while going on is possible. After the hit in
  // row 2, the last row, going on is off too.
  EXPECT_TRUE(v->GetSeachNextEnabled());
  EXPECT_FALSE(v->GetSeachPrevEnabled());
  // The highlight is read through the model's roles: the found row gets a pale yellow background,
  // checked in column 1, and an underlined font, checked in the caption column.
  EXPECT_EQ(v->rows()->data(v->rows()->index(0, 1), Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 225));
  EXPECT_TRUE(v->rows()->data(v->rows()->index(0, 0), Qt::FontRole).value<QFont>().underline());
  // Repeats the stored search after row 0, passing over "y" in row 1 to reach row 2.
  ASSERT_TRUE(v->SearchNext());
  EXPECT_EQ(v->foundRow(), 2);
  EXPECT_FALSE(v->GetSeachNextEnabled());
  EXPECT_TRUE(guitest::matchesGolden(&l.form, "list_found_row"));
  // Failing past the last row raises the not-found event but keeps row 2 as the found row, so
  // SearchPrev still has a place to start from.
  EXPECT_FALSE(v->SearchNext());
  EXPECT_EQ(events, 1);
  EXPECT_EQ(v->foundRow(), 2);  // the start lay outside the list
  ASSERT_TRUE(v->SearchPrev());
  EXPECT_EQ(v->foundRow(), 0);
  // Moving the focus with a key ends the found state: from row 0 the focus goes to row 1, the
  // found row becomes -1, and the background role returns no value again.
  QTest::keyClick(v, Qt::Key_Down);
  EXPECT_EQ(v->ItemFocused(), 1);
  EXPECT_EQ(v->foundRow(), -1);
  EXPECT_FALSE(v->rows()->data(v->rows()->index(0, 1), Qt::BackgroundRole).isValid());
}

TEST(AdvancedListView, CopySelectionAndControlKeys) {
  ShownList l({"N", "A"}, {{"0", "w"}, {"1", "x"}, {"2", "y"}, {"3", "z"}});
  TCAdvancedListView* v = l.view;
  QApplication::clipboard()->setText("old");
  QTest::keyClick(v, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QString("old"));  // nothing selected
  v->setMultiSelect(true);
  // The rows are selected in the order 3, 1, 2 but copied in list order. Each cell is followed by
  // ";" and each row by a line end, so row 1 becomes "1;x;" and a newline.
  for (int r : {3, 1, 2}) v->SetSelected(r, true);
  EXPECT_EQ(v->countSelected(), 3);
  QTest::keyClick(v, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QString("1;x;\n2;y;\n3;z;\n"));
  // The clipboard is overwritten so that the check of Ctrl+Insert cannot pass on the text left by
  // Ctrl+C.
  QApplication::clipboard()->setText("old");
  QTest::keyClick(v, Qt::Key_Insert, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QString("1;x;\n2;y;\n3;z;\n"));
  QTest::keyClick(v, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(v->countSelected(), 4);
  v->ClearSelection();
  EXPECT_EQ(v->countSelected(), 0);

  // Every key with Ctrl is consumed: Ctrl+Home leaves the focus, Home moves it.
  v->SetItemFocused(2);
  QTest::keyClick(v, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(v->ItemFocused(), 2);
  QTest::keyClick(v, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(v->ItemFocused(), 2);
  QTest::keyClick(v, Qt::Key_Home);
  EXPECT_EQ(v->ItemFocused(), 0);
  v->setMultiSelect(false);
  QTest::keyClick(v, Qt::Key_A, Qt::ControlModifier);
  EXPECT_LE(v->countSelected(), 1);  // select-all needs a multi-selection list
}

TEST(AdvancedListView, SettingsReachThePrinter) {
  ShownList l({"N"}, {{"1"}});
  TCAdvancedListView* v = l.view;
  // The printer is fetched once and read again after each change, so settings made on the view or
  // its settings objects must reach this same object.
  TCTablePrinter* p = v->printer();
  EXPECT_FALSE(p->property("PrintTitle").toBool());
  EXPECT_EQ(p->property("FrameColor").value<QColor>(), QColor(Qt::black));
  // No separate switch is set for the title: a text turns PrintTitle on and an empty text turns it
  // off.
  v->setTitle("Отчёт");
  EXPECT_TRUE(p->property("PrintTitle").toBool());
  v->setTitle(QString());
  EXPECT_FALSE(p->property("PrintTitle").toBool());
  v->exportsSettings()->setProperty("BorderColor", QColor(Qt::red));
  EXPECT_EQ(p->property("FrameColor").value<QColor>(), QColor(Qt::red));
  QFont body("DejaVu Serif", 11);
  v->exportsSettings()->setProperty("BodyFont", body);
  EXPECT_EQ(p->printFont(), body);
  QObject* ps = v->printerSettings();
  ps->setProperty("TopMargin", 12);
  ps->setProperty("JobTitle", "job");
  // Repeating is asked for first and the table header then switched off. Without a table header
  // there is nothing to repeat, so RepeatTableHeader must read false at the printer.
  ps->setProperty("RepeatTableHeader", true);
  ps->setProperty("PrintTableHeader", false);
  EXPECT_EQ(p->topMargin(), 12);
  EXPECT_EQ(p->property("Title").toString(), QString("job"));
  EXPECT_FALSE(p->property("RepeatTableHeader").toBool());
  EXPECT_EQ(v->property("Columns").value<QObject*>()->objectName(), QString("Columns"));
}

TEST(AdvancedListView, PrintsEveryRowToPdfWithRepeatedHeader) {
  VY_NEED_ORACLE(vytest::Oracle::kPoppler);
  std::vector<std::vector<const char*>> rows;
  std::vector<std::string> keys;
  // The keys are completed before any row is made, because the rows keep c_str() pointers into
  // these strings and a growing vector would move them. S1000 to S1149 have equal length, so no
  // key is the beginning of another, and all share the "S1" sought on each page.
  for (int i = 0; i < 150; ++i) keys.push_back("S" + std::to_string(1000 + i));
  const char* note = "примечание к записи переносится на несколько строк внутри узкой колонки";
  // Every tenth row carries the note: 0, 10 and so on up to 140, which makes 15 rows and gives the
  // word count expected at the end.
  for (int i = 0; i < 150; ++i) rows.push_back({keys[i].c_str(), "Подписант", i % 10 ? "-" : note});
  ShownList l({"Серийный", "Владелец", "Примечание"}, rows);
  TCAdvancedListView* v = l.view;
  v->setTitle("Список отозванных");
  v->printerSettings()->setProperty("PrintTableHeader", true);
  v->printerSettings()->setProperty("RepeatTableHeader", true);
  const std::string path = guitest::tempRoot() + "/list.pdf";
  QPrinter* pr = v->printer()->printer();
  // The output file and page size are set on the QPrinter before Print, as the job takes both from
  // it. The small A5 page spreads the 150 rows over several pages.
  pdftest::printToPdf(pr, path);
  pr->setPageSize(QPageSize(QPageSize::A5));
  v->Print("job");
  const std::vector<std::string> pages = pdftest::pageTexts(path);
  const int count = pdftest::pageCount(path);
  ASSERT_GT(count, 2);
  // Two separate tools must agree on the number of pages before the page texts are relied on.
  ASSERT_EQ(static_cast<int>(pages.size()), count);
  EXPECT_NE(pages[0].find("Список отозванных"), std::string::npos);
  std::string all;
  for (const std::string& page : pages) {
    EXPECT_TRUE(pdftest::inOrder(page, {"Серийный", "Владелец", "Примечание", "S1"})) << page;
    all += page;
  }
  EXPECT_TRUE(pdftest::inOrder(all, keys));
  // The note is wrapped inside its cell, and in the extracted text its lines mix with other
  // columns, so single words are counted instead of the phrase. The header "Примечание" does not
  // disturb the count, as it differs from the note's word by its capital.
  const Strings words = pdftest::words(all);
  for (const std::string& w : pdftest::words(note)) EXPECT_EQ(std::count(words.begin(), words.end(), w), 15) << w;
}

}  // namespace
