// The list view's HTML export read back by xmllint and Python's html.parser:
// every cell is the list's text, Cyrillic intact, markup stays text; the
// layout is compared with a golden file; the file is chosen in Qt's own dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>

#include "ctxviewer/gui_test_env.h"
#include "list_view_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/oracle.h"

namespace {

using listtest::ShownList;
using vytest::Oracle;

// The table of a small certificate list with texts that need escaping.
struct ExportedList : ShownList {
  std::string path;
  // Markup characters sit in a caption, in cells, in the title and in a font name, as each may be
  // escaped in a different place. The third row is one text short and the fourth has one too many,
  // so the export has to pad and to cut to three columns.
  ExportedList()
      : ShownList({"Серийный №", "Владелец <i>", "Примечание"},
                  {{"01", "Іван Петренко", "ключ & сертификат"},
                   {"02", "<script>alert(1)</script>", "\"кавычки\" 'одинарные'"},
                   {"a<b>c", "only owner"},
                   {"04", "x", "y", "beyond the last column"}}) {
    TTblExportsSettings* x = view->exportsSettings();
    x->setProperty("BodyFont", QFont("DejaVu Sans", 9));
    x->setProperty("HeaderFont", QFont("DejaVu Sans", 9, QFont::Bold));
    x->setProperty("TitleFont", QFont("Times <New> Roman", 16));
    view->setTitle("Отозванные <сертификаты> & ключи");
    view->printerSettings()->setProperty("PrintTableHeader", true);
    view->GetAColumn(1)->setAlignment(1);
    view->GetAColumn(2)->setAlignment(2);
    // The widths add up to 400, so the middle column takes 200/400, the 50% looked for in the
    // xmllint test.
    view->GetAColumn(0)->setWidth(100);
    view->GetAColumn(1)->setWidth(200);
    view->GetAColumn(2)->setWidth(100);
    path = guitest::tempRoot() + "/list.Htm";
  }
  // The texts the parsers must read back, row by row (header first).
  std::vector<std::vector<std::string>> expected() const {
    // Built from the view and not from the literals above, so the export is compared with what the
    // list really holds. The loops stop at the column count, which leaves out the fourth row's
    // extra text.
    std::vector<std::vector<std::string>> out;
    std::vector<std::string> header;
    for (int c = 0; c < view->Columns()->Count(); ++c) header.push_back(view->GetAColumn(c)->caption().toStdString());
    out.push_back(header);
    for (int r = 0; r < view->Count(); ++r) {
      std::vector<std::string> cells;
      for (int c = 0; c < view->Columns()->Count(); ++c) {
        // The pointer may be null where a row has no text for a column; the export must then still
        // write an empty cell.
        const QString* t = view->Item(r).text(c);
        cells.push_back(t ? t->toStdString() : "");
      }
      out.push_back(cells);
    }
    return out;
  }
};

// Collects the text of each td, joining pieces because the parser may deliver one cell in several
// parts. Character references are turned back into text, while an unescaped "<i>" would be taken
// as a tag and be missing from the cell. The JSON is plain ASCII, so Cyrillic survives the pipe in
// any locale.
const char kParseCells[] = R"PY(
import json, sys
from html.parser import HTMLParser
class Cells(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell, self.title = [], None, None
        self.in_title = False
    def handle_starttag(self, tag, attrs):
        if tag == 'tr': self.rows.append([])
        elif tag == 'td': self.cell = ''
        elif tag == 'title': self.in_title = True; self.title = ''
    def handle_endtag(self, tag):
        if tag == 'td': self.rows[-1].append(self.cell); self.cell = None
        elif tag == 'title': self.in_title = False
    def handle_data(self, data):
        if self.cell is not None: self.cell += data
        elif self.in_title: self.title += data
p = Cells()
p.feed(open(sys.argv[1], encoding='utf-8').read())
print(json.dumps({'title': p.title, 'rows': p.rows}))
)PY";

TEST(ListExport, PythonHtmlParserReadsEveryCellBack) {
  VY_NEED_ORACLE(Oracle::kPython3);
  ExportedList l;
  ASSERT_EQ(l.view->SaveToHTML(QString::fromStdString(l.path)), 0);
  const std::string script = guitest::tempRoot() + "/cells.py";
  ASSERT_EQ(saveStr(script.c_str(), kParseCells), 0);
  int status = 0;
  const std::string out = guitest::runCommand("python3 '" + script + "' '" + l.path + "'", &status);
  ASSERT_EQ(status, 0) << out;
  const QJsonObject parsed = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
  EXPECT_EQ(parsed["title"].toString(), l.view->title());
  const QJsonArray rows = parsed["rows"].toArray();
  const auto expected = l.expected();
  // Five rows are expected: the header and four data rows. A mismatch ends the test before the
  // loop indexes rows that are not there.
  ASSERT_EQ(rows.size(), static_cast<qsizetype>(expected.size()));
  for (size_t r = 0; r < expected.size(); ++r) {
    const QJsonArray cells = rows[static_cast<qsizetype>(r)].toArray();
    ASSERT_EQ(cells.size(), static_cast<qsizetype>(expected[r].size())) << r;
    for (size_t c = 0; c < expected[r].size(); ++c)
      EXPECT_EQ(cells[static_cast<qsizetype>(c)].toString().toStdString(), expected[r][c]) << r << "," << c;
  }
}

TEST(ListExport, XmllintReadsCellsTitleAndFont) {
  VY_NEED_ORACLE(Oracle::kXmllint);
  ExportedList l;
  ASSERT_EQ(l.view->SaveToHTML(QString::fromStdString(l.path)), 0);
  // The expression goes to the shell in single quotes and so must contain none itself. Parser
  // messages are discarded, and the newline that ends xmllint's output is removed before
  // comparing.
  auto xpath = [&l](const std::string& expr) {
    std::string out = guitest::runCommand("xmllint --html --xpath '" + expr + "' '" + l.path + "' 2>/dev/null");
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  };
  const auto expected = l.expected();
  EXPECT_EQ(xpath("count(//tr)"), std::to_string(expected.size()));
  // XPath counts rows and cells from 1, hence the +1 on both indexes.
  for (size_t r = 0; r < expected.size(); ++r)
    for (size_t c = 0; c < expected[r].size(); ++c)
      EXPECT_EQ(xpath("string(//tr[" + std::to_string(r + 1) + "]/td[" + std::to_string(c + 1) + "])"),
                expected[r][c])
          << r << "," << c;
  // The script text of the second row must appear as cell text only, never as an element.
  EXPECT_EQ(xpath("count(//script)"), "0");
  // The 16-point title font is written as size 4, and its name must come back with the angle
  // brackets intact.
  EXPECT_EQ(xpath("string(//font[@size=4]/@face)"), "Times <New> Roman");
  EXPECT_EQ(xpath("string(//tr[1]/td[2]/@width)"), "50%");
  // The first data row is tr[2], since the header is tr[1]. Alignment 1, set on the second column,
  // comes out as RIGHT.
  EXPECT_EQ(xpath("string(//tr[2]/td[2]/@align)"), "RIGHT");
}

TEST(ListExport, LayoutMatchesGoldenFileAndFragmentsStayVerbatim) {
  ExportedList l;
  // The two fragments are HTML already and go in unescaped, the first directly before the table
  // and the second after it.
  ASSERT_EQ(l.view->SaveToHTML_Ex(QString::fromStdString(l.path), "<div id=\"before\">\r\n", "<hr>\r\n"), 0);
  const std::string written = vytest::FileText(l.path);
  const std::string golden = std::string(VY_SOURCE_DIR) + "/tests/ctxviewer/golden/list_export.Htm";
  const char* update = getenv("VY_UPDATE_GOLDEN");
  // In update mode the golden file is rewritten first, so the comparison below then passes; the
  // two fragment checks still test the output itself.
  if (update && std::string(update) == "1") { ASSERT_EQ(saveStr(golden.c_str(), written.c_str()), 0); }
  EXPECT_EQ(written, vytest::FileText(golden));
  EXPECT_NE(written.find("<div id=\"before\">\r\n<table"), std::string::npos);
  EXPECT_NE(written.find("</table><p>\r\n<hr>\r\n</HTML>\r\n"), std::string::npos);
}

TEST(ListExport, LongCellsWholeAndUnwritableFileFails) {
  ShownList l({"N", "Text"}, {});
  // 5000 characters, or 9000 bytes in UTF-8. The search includes the closing tags, so a cell cut
  // short anywhere would not match.
  const QString longText = QString("ключ ").repeated(1000);
  l.view->AddItem("1", {longText});
  const std::string path = guitest::tempRoot() + "/long.Htm";
  ASSERT_EQ(l.view->SaveToHTML(QString::fromStdString(path)), 0);
  EXPECT_NE(vytest::FileText(path).find(longText.toStdString() + "</FONT></td>"), std::string::npos);
  const std::string missing = guitest::tempRoot() + "/no/such/folder/x.Htm";
  EXPECT_EQ(l.view->SaveToHTML(QString::fromStdString(missing)), -1);
  EXPECT_FALSE(fileExists(missing.c_str()));
  // A failed write leaves the old file whole.
  const std::string before = vytest::FileText(path);
  // Makes one coming file write fail. It is armed after the earlier reads and saves, so that it
  // strikes the next export.
  rtlFailNextFileOp(TFileFault::Write);
  // With a further row the new output would differ from the old file, so equal contents prove that
  // nothing was replaced.
  l.view->AddItem("2", {"more"});
  EXPECT_EQ(l.view->SaveToHTML(QString::fromStdString(path)), -1);
  EXPECT_EQ(vytest::FileText(path), before);
}


// The export asks for its file in Qt's own dialog, as every dialog of the
// program does (the one the tests and the translations reach), and writes
// the list under the chosen name with the extension ".Htm".
TEST(ListExport, FileIsChosenInQtsOwnDialog) {
  ExportedList l;
  // This export to a given path is the reference for the one made through the dialog.
  ASSERT_EQ(l.view->SaveToHTML(QString::fromStdString(l.path)), 0);
  const std::string chosen = guitest::tempRoot() + "/chosen-list";
  bool qtOwn = false;
  {
    // The hook refers to locals of this test, so it must be gone before they are.
    guitest::ModalHookScope scope;
    guitest::onModalOf("QFileDialog", [&](QWidget* w) {
      auto* dlg = static_cast<QFileDialog*>(w);
      qtOwn = dlg->testOption(QFileDialog::DontUseNativeDialog);
      auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      QApplication::processEvents();
      name->setText(QString::fromStdString(chosen));
      // QFileDialog declares accept as protected, while QDialog's is public. The call is virtual,
      // so the file dialog's own version still runs.
      static_cast<QDialog*>(dlg)->accept();
      if (dlg->isVisible()) {
        ADD_FAILURE() << "file dialog stayed open";
        // An open dialog would keep SaveToHTML waiting in its modal loop, so it is closed after
        // the failure is noted.
        dlg->reject();
      }
    });
    // A null file name brings up the dialog; the cast picks the overload that takes C strings.
    l.view->SaveToHTML(static_cast<const char*>(nullptr), nullptr);
  }
  EXPECT_TRUE(qtOwn);
  EXPECT_EQ(vytest::FileText(chosen + ".Htm"), vytest::FileText(l.path));
}

}  // namespace
