// The list view's HTML export: a fixed table layout, UTF-8, every text of
// the list escaped; the before and after fragments are the caller's HTML.
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

#include "ctxviewer/components/TCAdvancedListView.h"
#include "ctxviewer/framework/qtext.h"
#include "rtl/files.h"

namespace {

// A printf-style line format split once into its literal parts: each %s,
// %ls or %d takes the next ready text, %% gives one percent sign. The
// arguments are never read as formats themselves.
class LineFormat {
 public:
  // Cuts the format at its placeholders, so n placeholders give n+1 parts. For "a%sb%%" the parts
  // are "a" and "b%": the doubled sign joins the current literal and does not end it.
  explicit LineFormat(const char* format) {
    QString part;
    for (const char* p = format; *p; ++p) {
      if (*p != '%') {
        // The whole run up to the next percent sign is converted in one call, so a multi-byte
        // UTF-8 character is not split. The inner loop leaves p on the last byte of the run, hence
        // the + 1 in the length.
        const char* run = p;
        while (p[1] && p[1] != '%') ++p;
        part += QString::fromUtf8(run, static_cast<int>(p - run + 1));
      } else if (*++p == '%') {
        part += '%';
      } else {
        // Steps over the l of %ls. The loop's own ++p then passes the type letter, which is not
        // checked.
        if (*p == 'l') ++p;
        parts_ << part;
        part.clear();
      }
    }
    // The text after the last placeholder is stored even when it is empty, because appendTo relies
    // on the last part having no argument after it.
    parts_ << part;
  }
  // Appends the filled line and its CR LF (the line ends of a text-mode file).
  void appendTo(QString& out, std::initializer_list<QString> args) const {
    // Parts and arguments alternate. With too few arguments the remaining placeholders come out
    // empty, and surplus arguments are ignored.
    auto next = args.begin();
    for (qsizetype i = 0; i < parts_.size(); ++i) {
      out += parts_[i];
      if (i + 1 < parts_.size() && next != args.end()) out += *next++;
    }
    out += QLatin1String("\r\n");
  }

 private:
  QStringList parts_;
};

// The quotes are part of the result, so the formats write COLOR=%s without their own. QColor(255,
// 255, 225) gives "#FFFFE1"; the alpha value is dropped.
QString colour(const QColor& c) { return QString::asprintf("\"#%02X%02X%02X\"", c.red(), c.green(), c.blue()); }

QString esc(const QString& text) { return text.toHtmlEscaped(); }

const char* alignmentWord(int alignment) { return alignment == 1 ? "RIGHT" : alignment == 2 ? "CENTER" : "LEFT"; }

}  // namespace

// Builds the whole page in memory and hands it to the file writer in one call. A null before or
// after adds nothing. Returns 0 when the write succeeds and -1 otherwise.
int TCAdvancedListView::SaveToHTML_Ex(const QString& fileName, const char* before, const char* after) const {
  const TTblExportsSettings& x = *exportSettings_;
  const QString title = esc(x.exportTitle());
  QString html;
  // An estimate that saves repeated reallocation, not a limit: 10 rows of 5 columns reserve 10 *
  // (600 + 16) = 6160 characters. The cast makes the multiplication by the row count run in
  // qsizetype.
  html.reserve(static_cast<qsizetype>(Count()) * (120 * columns_->Count() + 16));
  // Parses its format on each call, which suits lines written once or without arguments. The body
  // cells use LineFormat objects prepared before the row loop.
  auto line = [&html](const char* format, std::initializer_list<QString> args = {}) {
    LineFormat(format).appendTo(html, args);
  };
  line("<HTML>");
  line("<HEAD>");
  line("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=utf-8\">");
  if (!title.isEmpty()) line("<TITLE>%s</TITLE>", {title});
  line("</HEAD>");
  if (!title.isEmpty())
    line("<FONT FACE=\"%ls\" COLOR=%s SIZE=4><P ALIGN = \"CENTER\"><B>%s</B></P></FONT>",
         {esc(x.titleFont().family()), colour(x.titleFontColor()), title});
  if (before) html += QString::fromUtf8(before);
  line("<table BORDERCOLOR=%s border=\"1\" cellspacing=\"0\" width=\"100%%\">", {colour(x.borderColor())});
  const int columns = columns_->Count();
  if (printer_->printTableHeader()) {
    int total = 0;
    for (int i = 0; i < columns; ++i) total += columns_->Items(i)->width();
    line("<tr>");
    for (int i = 0; i < columns; ++i) {
      const TListColumn* c = columns_->Items(i);
      // Integer division rounds down, so three equal columns get 33 percent each and the sum may
      // stay below 100. The check avoids dividing by zero when all widths are 0.
      const int percent = total > 0 ? c->width() * 100 / total : 0;
      line("<td ALIGN=CENTER VALIGN=MIDDLE WIDTH=\"%d%%\" nowrap BGCOLOR=%s><FONT FACE=\"%ls\" COLOR=%s "
           "SIZE=1><B>%s</B></FONT></td>",
           {QString::number(percent), colour(x.headerColor()), esc(x.headerFont().family()),
            colour(x.headerFontColor()), esc(c->caption())});
    }
    line("</tr>");
  }
  const QString bodyColour = colour(x.bodyColor());
  const QString bodyFace = esc(x.bodyFont().family());
  const QString bodyFontColour = colour(x.bodyFontColor());
  // The caption cell has a fixed CENTER alignment and takes three style arguments and the text;
  // the other cells take their column's alignment as an extra first argument.
  const LineFormat firstCell("<td ALIGN=CENTER VALIGN=MIDDLE BGCOLOR=%s><FONT FACE=\"%ls\" COLOR=%s SIZE=1>%s</FONT></td>");
  const LineFormat cell("<td ALIGN=%s VALIGN=MIDDLE BGCOLOR=%s><FONT FACE=\"%ls\" COLOR=%s SIZE=1>%s</FONT></td>");
  const LineFormat emptyCell("<td ALIGN=%s VALIGN=MIDDLE BGCOLOR=%s></td>");
  QStringList aligns;
  // Entry 0 is not used by the body, but it keeps the index into aligns equal to the column
  // number.
  for (int k = 0; k < columns; ++k) aligns << alignmentWord(columns_->Items(k)->alignment());
  for (int r = 0; r < Count(); ++r) {
    const TListRow& row = Item(r);
    line("<tr>");
    firstCell.appendTo(html, {bodyColour, bodyFace, bodyFontColour, esc(row.caption)});
    // Column 0 is the caption, so column k shows subItems[k - 1]. A row with too few sub-items
    // gets empty cells, which keeps the table rectangular; sub-items beyond the last column are
    // left out.
    for (int k = 1; k < columns; ++k) {
      if (k - 1 < row.subItems.size())
        cell.appendTo(html, {aligns[k], bodyColour, bodyFace, bodyFontColour, esc(row.subItems[k - 1])});
      else
        emptyCell.appendTo(html, {aligns[k], bodyColour});
    }
    line("</tr>");
  }
  line("</table><p>");
  if (after) html += QString::fromUtf8(after);
  line("</HTML>");
  // The size passed on is that of the UTF-8 bytes, which differs from html.size() as soon as there
  // is non-ASCII text.
  const QByteArray bytes = html.toUtf8();
  return atomicWriteFile(u8(fileName).c_str(), bytes.constData(), static_cast<size_t>(bytes.size())) == 0 ? 0 : -1;
}

// Asks for a file name and exports to it; cancelling the dialog writes nothing.
void TCAdvancedListView::SaveToHTML(const char* before, const char* after) {
  QString caption = trText("Экспорт в HTML");
  if (!title().isEmpty()) caption += '"' + title() + '"';
  // The filter text reads "description|pattern".
  const QStringList filter = trText("HTML - файлы|*.Htm").split('|');
  // Turns "description|pattern" into Qt's "description (pattern)" form. A text that does not split
  // into exactly two pieces is reduced to its first piece.
  const QString qtFilter = filter.size() == 2 ? filter[0] + " (" + filter[1] + ")" : filter.value(0);
  QFileDialog dialog(QApplication::activeWindow(), caption, QString(), qtFilter);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("Htm");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QFileInfo chosen(dialog.selectedFiles().first());
  // The last suffix is replaced by .Htm: "report.txt" becomes "report.Htm" and "a.b.html" becomes
  // "a.b.Htm".
  SaveToHTML_Ex(chosen.path() + '/' + chosen.completeBaseName() + ".Htm", before, after);
}
