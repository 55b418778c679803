// Prints to PDF files and reads them back with poppler's pdftotext and
// pdfinfo.
#pragma once

#include <string>
#include <vector>

class QPrinter;

namespace pdftest {
// Sends what the printer prints to the PDF file at `pdf` ("": to no file).
void printToPdf(QPrinter* printer, const std::string& pdf);
// The text of each page (pdftotext -layout), in page order.
std::vector<std::string> pageTexts(const std::string& pdf);
// The page count pdfinfo reports (-1 when it cannot read the file).
int pageCount(const std::string& pdf);
// Positions of the parts in the text, in that order: true when every part
// occurs after the previous one.
bool inOrder(const std::string& text, const std::vector<std::string>& parts);
// The words of a text (runs between blanks and line ends).
std::vector<std::string> words(const std::string& text);
}  // namespace pdftest
