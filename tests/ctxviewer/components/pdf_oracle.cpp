/*
 * Points a QPrinter at a PDF file and, once a job has written it, turns what the poppler tools
 * print about that file into page texts and a page count. Tests then compare those strings by
 * order or by word.
 */
#include "pdf_oracle.h"

#include <QPrinter>
#include <QString>

#include <sstream>

#include "ctxviewer/gui_test_env.h"

namespace pdftest {

void printToPdf(QPrinter* printer, const std::string& pdf) {
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(QString::fromStdString(pdf));
}

std::vector<std::string> pageTexts(const std::string& pdf) {
  const std::string text = guitest::runCommand("pdftotext -layout -enc UTF-8 '" + pdf + "' - 2>/dev/null");
  std::vector<std::string> pages;
  size_t start = 0;
  // pdftotext ends a page with a form feed, so "a\fb\f" gives two pages. An empty page stays as an
  // empty entry, which keeps the indexes right.
  for (size_t ff = text.find('\f'); ff != std::string::npos; ff = text.find('\f', start)) {
    pages.push_back(text.substr(start, ff - start));
    start = ff + 1;
  }
  // Text after the last form feed counts as a page unless it is blank.
  if (start < text.size() && text.find_first_not_of(" \n", start) != std::string::npos) pages.push_back(text.substr(start));
  return pages;
}

int pageCount(const std::string& pdf) {
  const std::string info = guitest::runCommand("pdfinfo '" + pdf + "' 2>/dev/null");
  const size_t at = info.find("Pages:");
  if (at == std::string::npos) return -1;
  // Skips the six characters of "Pages:"; stoi passes over the blanks that follow.
  return std::stoi(info.substr(at + 6));
}

bool inOrder(const std::string& text, const std::vector<std::string>& parts) {
  size_t from = 0;
  for (const std::string& part : parts) {
    const size_t at = text.find(part, from);
    if (at == std::string::npos) return false;
    // Continues behind the match, so equal parts need separate occurrences.
    from = at + part.size();
  }
  return true;
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

}  // namespace pdftest
