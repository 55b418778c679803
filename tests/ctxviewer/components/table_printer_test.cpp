// The table printer printing to PDF, read back with poppler's pdftotext and
// pdfinfo: page rectangle from margins and the unprintable edge, cell widths,
// rows at the page bottom, repeated table header, a row taller than a page.
#include <gtest/gtest.h>

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QVariant>

#include <map>

#include "ctxviewer/components/TCTablePrinter.h"
#include "ctxviewer/gui_test_env.h"
#include "pdf_oracle.h"
#include "tests/support/oracle.h"

namespace {

using vytest::Oracle;

// Reaches the page and row steps of a job.
class StepPrinter : public TCTablePrinter {
 public:
  using TCTablePrinter::CalcPageRect;
  using TCTablePrinter::GetRow;
};

// A printer writing a PDF file, fed from a table of texts.
struct PdfTable {
  StepPrinter printer;
  std::string path;
  std::vector<QString> header;
  std::vector<std::vector<QString>> rows;
  std::map<int, int> asked;  // cell type -> how often

  // The row handler captures this, so the object must stay where it was built. It reads header and
  // rows when the job asks for them, and a test can therefore fill both after construction, up to
  // the call of Print.
  explicit PdfTable(const std::string& name) {
    path = guitest::tempRoot() + "/" + name + ".pdf";
    // Removes a file left by an earlier run, so that page counts and texts cannot come from old
    // output.
    std::remove(path.c_str());
    pdftest::printToPdf(printer.printer(), path);
    printer.SetOnGetRow([this](QObject*, int type, int row, bool& cancel) {
      ++asked[type];
      if (type == ctTableHeader) {
        for (const QString& h : header) printer.AddCell(h, 2, 0, Qt::lightGray);
      } else if (type == ctPageHeader || type == ctPageFooter) {
        printer.AddCell(type == ctPageHeader ? "PAGEHEAD" : "PAGEFOOT", 0, 0, QColor());
      } else if (type == ctBody && row < static_cast<int>(rows.size())) {
        for (const QString& text : rows[row]) printer.AddCell(text, 0, 0, Qt::white);
      } else {
        // Cancel is how the body ends: the job asks for rows 0, 1, 2 and so on until the index
        // reaches rows.size(). Other row types not handled above are declined in the same way.
        cancel = true;
      }
    });
  }
  // A page of the given size in points at 72 dots per inch (one pixel a
  // point), no unprintable edge.
  void pointPage(int width, int height) {
    printer.printer()->setResolution(72);
    // ExactMatch keeps the given size. The default fuzzy matching could take a standard paper size
    // that lies close to it, and the pixel counts would no longer hold.
    printer.printer()->setPageSize(QPageSize(QSizeF(width, height), QPageSize::Point, QString(), QPageSize::ExactMatch));
    printer.printer()->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  }
  void noMargins() {
    printer.SetTopMargin(0);
    printer.SetBottomMargin(0);
    printer.SetLeftMargin(0);
    printer.SetRightMargin(0);
  }
  // Height in pixels of a body row with one cell of that text.
  int rowHeight(const QString& text) {
    // The text is put in as row 0 for the measurement and taken out again, so the test's own rows
    // are unchanged afterwards. The page rectangle is worked out first, because the height depends
    // on how the text wraps in the table's width. Page size and margins must therefore be set
    // before this is called.
    rows.insert(rows.begin(), {text});
    printer.CalcPageRect();
    printer.GetRow(ctBody, 0);
    const int h = printer.CalcRowHeight();
    rows.erase(rows.begin());
    return h;
  }
};

// The default margins count from the paper edge, 25 mm on the left and 20 mm on the other sides,
// and the unprintable edge is taken off them. With an edge of 5 the left margin is 25 - 5 = 20 and
// the others are 20 - 5 = 15.
TEST(TablePrinter, PageRectangleFromMarginsAndUnprintableEdge) {
  VY_NEED_ORACLE(Oracle::kPoppler);
  struct Case {
    double edge;
    int left, right, top, bottom;  // mm from the printable edge
  } cases[] = {{5, 20, 15, 15, 15}, {0, 25, 20, 20, 20}, {10, 15, 10, 10, 10}};
  for (const Case& c : cases) {
    PdfTable t("page_rect");
    t.printer.printer()->setResolution(300);
    t.printer.printer()->setPageSize(QPageSize(QPageSize::A4));
    t.printer.printer()->setPageMargins(QMarginsF(c.edge, c.edge, c.edge, c.edge), QPageLayout::Millimeter);
    t.rows = {{"one"}};
    QRect seen;
    // Replaces the handler of PdfTable in order to record the page rectangle while the job runs.
    // All but body row 0 is cancelled, which keeps the job to one page.
    t.printer.SetOnGetRow([&](QObject*, int type, int row, bool& cancel) {
      seen = t.printer.pageRect();
      cancel = type != ctBody || row > 0;
      if (!cancel) t.printer.AddCell("one", 0, 0, Qt::white);
    });
    t.printer.Print();
    QPrinter* p = t.printer.printer();
    EXPECT_EQ(seen.left(), t.printer.MeasureUnitToPixelsHorz(c.left)) << c.edge;
    // QRect::right() and bottom() name the last pixel inside the rectangle, so 1 is added to
    // compare them with a width or height.
    EXPECT_EQ(seen.right() + 1, p->width() - t.printer.MeasureUnitToPixelsHorz(c.right)) << c.edge;
    EXPECT_EQ(seen.top(), t.printer.MeasureUnitToPixelsVert(c.top)) << c.edge;
    EXPECT_EQ(seen.bottom() + 1, p->height() - t.printer.MeasureUnitToPixelsVert(c.bottom)) << c.edge;
    EXPECT_EQ(pdftest::pageCount(t.path), 1);
  }
}

TEST(TablePrinter, EqualSharesAndWidthShares) {
  PdfTable t("shares");
  t.pointPage(1000, 400);
  t.noMargins();
  t.printer.CalcPageRect();
  ASSERT_EQ(t.printer.pageRect().width(), 1000);
  t.rows = {{"a", "b", "c"}};
  // The steps are called by hand in the order page rectangle, row, row height, and the widths are
  // read after all three. No PDF is needed here.
  t.printer.GetRow(ctBody, 0);
  t.printer.CalcRowHeight();
  // Cells with share 0 divide the width equally, and 1000 / 3 is cut to 333.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t.printer.cells().At(i)->width, 333);
  // A share divides the table less the spacing of every cell; each cell gets its spacing back.
  t.printer.SetOnGetRow([&](QObject*, int, int, bool&) {
    t.printer.AddCell("x", 0, 0.25f, Qt::white);
    t.printer.AddCell("y", 0, 0.75f, Qt::white);
  });
  t.printer.GetRow(ctBody, 0);
  t.printer.CalcRowHeight();
  // Spacing of one unit on each side of a cell: two cells use 4 * s in all. If s were 3, the
  // shares would divide 988, giving 247 + 6 = 253 and 741 + 6 = 747, together the full 1000.
  const int s = t.printer.MeasureUnitToPixelsHorz(1);
  EXPECT_EQ(t.printer.cells().At(0)->width, static_cast<int>(0.25f * (1000 - 4 * s)) + 2 * s);
  EXPECT_EQ(t.printer.cells().At(1)->width, static_cast<int>(0.75f * (1000 - 4 * s)) + 2 * s);
}

TEST(TablePrinter, RowExactlyAtThePageBottomStaysOnThePage) {
  VY_NEED_ORACLE(Oracle::kPoppler);
  // With 0 the page holds exactly three rows, so six rows take two pages. With 1 it is a pixel
  // short, the third row moves on, and two rows a page make three pages.
  for (int extra : {0, 1}) {
    PdfTable t(extra ? "bottom_plus_one" : "bottom_exact");
    t.pointPage(300, 400);
    t.noMargins();
    // Measured on a page of the same width as the final one, so the row height still holds after
    // the page height is changed.
    const int h = t.rowHeight("Row");
    ASSERT_GT(h, 0);
    t.pointPage(300, 3 * h - extra);
    // Makes sure that the printer took the height to the pixel; the test means nothing if it was
    // rounded.
    ASSERT_EQ(t.printer.printer()->height(), 3 * h - extra);
    for (int i = 1; i <= 6; ++i) t.rows.push_back({QString("Row%1").arg(i)});
    t.printer.Print();
    const std::vector<std::string> pages = pdftest::pageTexts(t.path);
    ASSERT_EQ(pdftest::pageCount(t.path), extra ? 3 : 2);
    ASSERT_EQ(pages.size(), extra ? 3u : 2u);
    EXPECT_TRUE(pdftest::inOrder(pages[0], extra ? std::vector<std::string>{"Row1", "Row2"}
                                                 : std::vector<std::string>{"Row1", "Row2", "Row3"}));
    EXPECT_EQ(pages[0].find(extra ? "Row3" : "Row4"), std::string::npos);
    EXPECT_NE(pages.back().find("Row6"), std::string::npos);
  }
}

TEST(TablePrinter, TallRowIsCutOnItsOwnPageAndTheJobGoesOn) {
  VY_NEED_ORACLE(Oracle::kPoppler);
  PdfTable t("tall_row");
  t.pointPage(300, 200);
  t.noMargins();
  QString tall;
  // 600 words in one cell wrap to far more lines than a page 200 pixels high can hold.
  for (int i = 0; i < 600; ++i) tall += QString("w%1 ").arg(i);
  t.rows = {{"top"}, {tall}, {"last"}};
  int pages = 0;
  t.printer.OnNewPage = [&](QObject*) { ASSERT_LT(++pages, 10); };
  t.printer.Print();
  // One page each for "top", the tall row and "last": the tall row neither shares a page nor runs
  // on to a further one.
  EXPECT_EQ(pages, 3);
  const std::vector<std::string> texts = pdftest::pageTexts(t.path);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_NE(texts[0].find("top"), std::string::npos);
  EXPECT_NE(texts[1].find("w0"), std::string::npos);
  EXPECT_EQ(texts[1].find("w599"), std::string::npos);  // cut at the page bottom
  EXPECT_NE(texts[2].find("last"), std::string::npos);
}

TEST(TablePrinter, HeaderRepeatedWrappedCellsCompleteAllRowsInOrder) {
  VY_NEED_ORACLE(Oracle::kPoppler);
  PdfTable t("repeated_header");
  t.printer.printer()->setPageSize(QPageSize(QPageSize::A5));
  t.printer.SetPrintTableHeader(true);
  t.printer.setProperty("RepeatTableHeader", true);
  t.header = {"Номер", "Сертификат", "Примечание"};
  const QString longText = "Длинный текст примечания переносится по словам внутри своей ячейки таблицы до конца";
  std::vector<std::string> order;
  for (int i = 0; i < 80; ++i) {
    // Padding to three digits keeps one key from being found inside another, as "N1" would be in
    // "N10". Every seventh row has the long text: 0, 7 and so on up to 77, which makes 12 rows and
    // the word count expected below.
    t.rows.push_back({QString("N%1").arg(i, 3, 10, QChar('0')), QString("Серт-%1").arg(i), i % 7 ? "-" : longText});
    order.push_back(QString("N%1").arg(i, 3, 10, QChar('0')).toStdString());
  }
  t.printer.Print();
  const std::vector<std::string> pages = pdftest::pageTexts(t.path);
  const int count = pdftest::pageCount(t.path);
  ASSERT_GT(count, 2);
  ASSERT_EQ(static_cast<int>(pages.size()), count);
  std::string all;
  for (const std::string& page : pages) {
    EXPECT_TRUE(pdftest::inOrder(page, {"Номер", "Сертификат", "Примечание", "N"})) << page;
    all += page;
  }
  EXPECT_TRUE(pdftest::inOrder(all, order));
  // Every word of each wrapped note is printed.
  const std::vector<std::string> words = pdftest::words(all);
  for (const std::string& w : pdftest::words(longText.toStdString()))
    EXPECT_EQ(std::count(words.begin(), words.end(), w), 12) << w;
  // The header is asked for anew on each page, not once for the whole job.
  EXPECT_EQ(t.asked[ctTableHeader], count);
}

TEST(TablePrinter, SwitchesOfTitleRowsAndPageHeaders) {
  VY_NEED_ORACLE(Oracle::kPoppler);
  struct Case {
    bool header, footer, tableHeader, repeat;
    // -1 stands for the page count, which is known only after printing.
    int tableHeaders;  // rows asked for
  } cases[] = {
      {false, false, false, true, 0},  // no table header turns repeating off
      {false, false, true, false, 1},
      {false, false, true, true, -1},  // one per page
      {true, true, true, true, -1},
  };
  // Set by the third case and compared in the fourth, so the order of the cases matters. Both
  // repeat the table header and differ only in page header and footer.
  int repeatedPages = 0;
  for (const Case& c : cases) {
    PdfTable t("switches");
    t.printer.printer()->setPageSize(QPageSize(QPageSize::A6));
    t.printer.setProperty("PrintHeader", c.header);
    t.printer.setProperty("PrintFooter", c.footer);
    t.printer.setProperty("RepeatTableHeader", c.repeat);
    // Set after the repeat switch: with the header off, the first case must ask for no header row
    // at all, although repeating was requested.
    t.printer.SetPrintTableHeader(c.tableHeader);
    t.header = {"H"};
    // Enough rows for more than one A6 page; on a single page, a repeated header and one printed
    // once could not be told apart.
    for (int i = 0; i < 60; ++i) t.rows.push_back({QString("r%1").arg(i)});
    t.printer.Print();
    const int pages = pdftest::pageCount(t.path);
    ASSERT_GT(pages, 1);
    EXPECT_EQ(t.asked[ctTableHeader], c.tableHeaders < 0 ? pages : c.tableHeaders);
    if (c.header) {
      // Page header and footer sit outside the margins: the rows take as
      // many pages as without them.
      EXPECT_EQ(pages, repeatedPages);
      EXPECT_EQ(t.asked[ctPageHeader], pages);
      EXPECT_EQ(t.asked[ctPageFooter], pages);
      // On each page the page header comes first, then the table header, the rows and the page
      // footer.
      for (const std::string& page : pdftest::pageTexts(t.path))
        EXPECT_TRUE(pdftest::inOrder(page, {"PAGEHEAD", "H", "r", "PAGEFOOT"})) << page;
    } else if (c.repeat && c.tableHeader) {
      repeatedPages = pages;
    }
  }
}

// The two cases differ. Without an output the job does not start, so OnBeginDoc stays silent. With
// an output but no row handler the job begins and ends normally and stays on page 1.
TEST(TablePrinter, NoRowSourceOrNoOutputPrintsNothing) {
  TCTablePrinter printer;
  pdftest::printToPdf(printer.printer(), "");
  EXPECT_FALSE(printer.GetAvailable());
  int begun = 0;
  printer.OnBeginDoc = [&](QObject*) { ++begun; };
  printer.Print();
  EXPECT_EQ(begun, 0);

  const std::string path = guitest::tempRoot() + "/no_source.pdf";
  pdftest::printToPdf(printer.printer(), path);
  EXPECT_TRUE(printer.GetAvailable());
  int ended = 0;
  printer.OnEndDoc = [&](QObject*) { ++ended; };
  printer.Print();
  EXPECT_EQ(begun, 1);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(printer.pageNumber(), 1);
  // Margins are fixed while a job prints.
  printer.SetOnGetRow([&](QObject*, int, int, bool& cancel) {
    // Called from inside the running job, where the change must have no effect: the top margin is
    // still 20 after Print, not 1.
    printer.SetTopMargin(1);
    cancel = true;
  });
  printer.Print();
  EXPECT_EQ(printer.topMargin(), 20);
}

}  // namespace
