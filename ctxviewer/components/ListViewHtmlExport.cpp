// The list view's HTML export: a fixed table layout, UTF-8, every text of
// the list escaped; the before and after fragments are the caller's HTML.
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

#include "ctxviewer/components/TCAdvancedListView.h"
#include "ctxviewer/framework/qtext.h"
#include "rtl/files.h"

namespace {

// Fills a printf-style format with ready texts in one pass: each %s, %ls or
// %d takes the next argument, %% gives one percent sign. The arguments are
// never read as formats themselves.
QString fill(const char* format, std::initializer_list<QString> args) {
  QString out;
  auto next = args.begin();
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      const char* run = p;
      while (p[1] && p[1] != '%') ++p;
      out += QString::fromUtf8(run, static_cast<int>(p - run + 1));
      continue;
    }
    ++p;
    if (*p == '%') {
      out += '%';
      continue;
    }
    if (*p == 'l') ++p;
    if (next != args.end()) out += *next++;
  }
  return out;
}

QString colour(const QColor& c) { return QString::asprintf("\"#%02X%02X%02X\"", c.red(), c.green(), c.blue()); }

QString esc(const QString& text) { return text.toHtmlEscaped(); }

const char* alignmentWord(int alignment) { return alignment == 1 ? "RIGHT" : alignment == 2 ? "CENTER" : "LEFT"; }

}  // namespace

int TCAdvancedListView::SaveToHTML_Ex(const QString& fileName, const char* before, const char* after) const {
  const TTblExportsSettings& x = *exportSettings_;
  const QString title = esc(x.exportTitle());
  QString html;
  // Lines end with CR LF, as a text-mode file writes them.
  auto line = [&html](const QString& text) { html += text + "\r\n"; };
  line("<HTML>");
  line("<HEAD>");
  line("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=utf-8\">");
  if (!title.isEmpty()) line(fill("<TITLE>%s</TITLE>", {title}));
  line("</HEAD>");
  if (!title.isEmpty())
    line(fill("<FONT FACE=\"%ls\" COLOR=%s SIZE=4><P ALIGN = \"CENTER\"><B>%s</B></P></FONT>",
              {esc(x.titleFont().family()), colour(x.titleFontColor()), title}));
  if (before) html += QString::fromUtf8(before);
  line(fill("<table BORDERCOLOR=%s border=\"1\" cellspacing=\"0\" width=\"100%%\">", {colour(x.borderColor())}));
  const int columns = columns_->Count();
  if (printer_->printTableHeader()) {
    int total = 0;
    for (int i = 0; i < columns; ++i) total += columns_->Items(i)->width();
    line("<tr>");
    for (int i = 0; i < columns; ++i) {
      const TListColumn* c = columns_->Items(i);
      const int percent = total > 0 ? c->width() * 100 / total : 0;
      line(fill("<td ALIGN=CENTER VALIGN=MIDDLE WIDTH=\"%d%%\" nowrap BGCOLOR=%s><FONT FACE=\"%ls\" COLOR=%s "
                "SIZE=1><B>%s</B></FONT></td>",
                {QString::number(percent), colour(x.headerColor()), esc(x.headerFont().family()),
                 colour(x.headerFontColor()), esc(c->caption())}));
    }
    line("</tr>");
  }
  const QString bodyColour = colour(x.bodyColor());
  const QString bodyFace = esc(x.bodyFont().family());
  const QString bodyFontColour = colour(x.bodyFontColor());
  for (int r = 0; r < Count(); ++r) {
    const TListRow& row = Item(r);
    line("<tr>");
    line(fill("<td ALIGN=CENTER VALIGN=MIDDLE BGCOLOR=%s><FONT FACE=\"%ls\" COLOR=%s SIZE=1>%s</FONT></td>",
              {bodyColour, bodyFace, bodyFontColour, esc(row.caption)}));
    for (int k = 1; k < columns; ++k) {
      const QString align = alignmentWord(columns_->Items(k)->alignment());
      if (k - 1 < row.subItems.size())
        line(fill("<td ALIGN=%s VALIGN=MIDDLE BGCOLOR=%s><FONT FACE=\"%ls\" COLOR=%s SIZE=1>%s</FONT></td>",
                  {align, bodyColour, bodyFace, bodyFontColour, esc(row.subItems[k - 1])}));
      else
        line(fill("<td ALIGN=%s VALIGN=MIDDLE BGCOLOR=%s></td>", {align, bodyColour}));
    }
    line("</tr>");
  }
  line("</table><p>");
  if (after) html += QString::fromUtf8(after);
  line("</HTML>");
  const QByteArray bytes = html.toUtf8();
  return atomicWriteFile(u8(fileName).c_str(), bytes.constData(), static_cast<size_t>(bytes.size())) == 0 ? 0 : -1;
}

void TCAdvancedListView::SaveToHTML(const char* before, const char* after) {
  QString caption = trText("Экспорт в HTML");
  if (!title().isEmpty()) caption += '"' + title() + '"';
  // The filter text reads "description|pattern".
  const QStringList filter = trText("HTML - файлы|*.Htm").split('|');
  const QString qtFilter = filter.size() == 2 ? filter[0] + " (" + filter[1] + ")" : filter.value(0);
  QFileDialog dialog(QApplication::activeWindow(), caption, QString(), qtFilter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("Htm");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QFileInfo chosen(dialog.selectedFiles().first());
  SaveToHTML_Ex(chosen.path() + '/' + chosen.completeBaseName() + ".Htm", before, after);
}
