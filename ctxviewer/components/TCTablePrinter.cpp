/*
 * Prints a table by asking a callback for one row of cells at a time. printJob opens the painter,
 * lets NewPage work out the page area and print the title rows, then fetches and draws body rows
 * until the source cancels. cells_ holds just the current row, and curY_ is where the next row in
 * the table area starts. A non-null painter_ marks a running job, and the handlers may end it
 * through Abort.
 */
#include "ctxviewer/components/TCTablePrinter.h"

#include <QFontMetrics>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPrintPreviewDialog>

#include <algorithm>

namespace {
constexpr int kDefaultDpi = 300;
// Serves as the layout height for measuring text and as the mark for "no clipping" in PrintCell.
constexpr int kUnboundedHeight = 1 << 24;
}  // namespace

TCPrintedCell::TCPrintedCell(const QString& text, int alignment, float widthShare, const QColor& colour,
                             const QFont& font)
    : text(text), alignment(alignment), colour(colour), widthShare(widthShare), font(font) {}

TCPrintedCell* TCCellsList::AddCell(const QString& text, int alignment, float widthShare, const QColor& colour,
                                    const QFont& font) {
  cells_.push_back(std::make_unique<TCPrintedCell>(text, alignment, widthShare, colour, font));
  return cells_.back().get();
}

TCTablePrinter::TCTablePrinter(QObject* owner) : QObject(owner), printer_(std::make_unique<QPrinter>()) {
  setObjectName("TablePrinter");
}

TCTablePrinter::~TCTablePrinter() {
  if (painter_) painter_->end();
}

void TCTablePrinter::SetPrintTableHeader(bool on) {
  printTableHeader_ = on;
  if (!on) repeatTableHeader_ = false;
}

bool TCTablePrinter::GetAvailable() const {
  if (printer_->outputFormat() == QPrinter::PdfFormat) return !printer_->outputFileName().isEmpty();
  return !QPrinterInfo::availablePrinterNames().isEmpty();
}

TCPrintedCell* TCTablePrinter::AddCell(const QString& text, int alignment, float widthShare, const QColor& colour) {
  return cells_.AddCell(text, alignment, widthShare, colour, printFont_);
}

bool TCTablePrinter::BeginDoc() {
  // Runs before the painter exists, so the margin setters still work in the handler and a title
  // set there reaches setDocName.
  if (OnBeginDoc) OnBeginDoc(this);
  printer_->setDocName(title_);
  painter_ = std::make_unique<QPainter>();
  if (!painter_->begin(printer_.get())) {
    painter_.reset();
    return false;
  }
  painter_->setFont(printFont_);
  return true;
}

void TCTablePrinter::EndDoc() {
  if (OnEndDoc) OnEndDoc(this);
  // Tested after the handler, which may itself have dropped the painter through Abort.
  if (painter_) painter_->end();
  painter_.reset();
}

void TCTablePrinter::Abort() {
  if (OnAbortDoc) OnAbortDoc(this);
  if (!painter_) return;
  printer_->abort();
  painter_->end();
  painter_.reset();
}

void TCTablePrinter::Print() {
  if (GetAvailable() && !GetIsPrinting()) printJob();
}

void TCTablePrinter::Preview(QWidget* parent) {
  if (GetIsPrinting()) return;
  QPrintPreviewDialog dialog(printer_.get(), parent);
  // The dialog asks for a repaint whenever its settings change, and each request runs a whole job
  // from row 0.
  connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this] { printJob(); });
  dialog.exec();
}

void TCTablePrinter::printJob() {
  page_ = 0;
  int row = 0;
  if (!BeginDoc()) return;
  bool ok = NewPage();
  bool firstOnPage = true;
  while (ok && GetIsPrinting()) {
    if (!GetRow(ctBody, row)) break;
    // A row that does not fit is fetched again after NewPage, since the title rows have replaced
    // its cells. If row 10 fails, the source is asked for 10 twice and must give the same row.
    if (PrintRow(ctBody, firstOnPage)) {
      ++row;
      firstOnPage = false;
    } else {
      ok = NewPage();
      firstOnPage = true;
    }
  }
  // After Abort the painter is gone, so OnEndDoc is not called for an aborted job.
  if (GetIsPrinting()) EndDoc();
}

bool TCTablePrinter::NewPage() {
  ++page_;
  if (OnNewPage) OnNewPage(this);
  CalcPageRect();
  // Page 1 was already opened by the painter's begin.
  if (page_ > 1) printer_->newPage();
  return PrintPageTitles();
}

// Title rows are asked for with row number -1. Cancelling one ends the whole job; to leave it out,
// the source adds no cells and does not cancel.
bool TCTablePrinter::titleRow(int cellType) { return GetRow(cellType, -1) && PrintRow(cellType); }

bool TCTablePrinter::PrintPageTitles() {
  // Page header and footer lie in the margins and leave curY_ alone; title and table header move
  // it down, so the body starts below them.
  if (printHeader_ && !titleRow(ctPageHeader)) return false;
  if (printFooter_ && !titleRow(ctPageFooter)) return false;
  if (page_ == 1) {
    if (printTitle_ && !titleRow(ctTitle)) return false;
    if (printTableHeader_ && !titleRow(ctTableHeader)) return false;
  } else if (repeatTableHeader_ && !titleRow(ctTableHeader)) {
    return false;
  }
  return true;
}

bool TCTablePrinter::GetRow(int cellType, int rowNumber) {
  // Frees the previous cells, so pointers from AddCell are valid only until the next row is
  // fetched.
  cells_.FreeAll();
  if (!onGetRow_) return false;
  bool cancel = false;
  onGetRow_(this, cellType, rowNumber, cancel);
  return !cancel;
}

double TCTablePrinter::PhisicalWidth() const {
  return printer_->pageLayout().fullRect(QPageLayout::Millimeter).width();
}

double TCTablePrinter::PhisicalHeight() const {
  return printer_->pageLayout().fullRect(QPageLayout::Millimeter).height();
}

int TCTablePrinter::MeasureUnitToPixelsHorz(float mm) const {
  const int dpi = printer_->logicalDpiX() > 0 ? printer_->logicalDpiX() : kDefaultDpi;
  return static_cast<int>(static_cast<float>(dpi) / 25.4f * mm);
}

int TCTablePrinter::MeasureUnitToPixelsVert(float mm) const {
  const int dpi = printer_->logicalDpiY() > 0 ? printer_->logicalDpiY() : kDefaultDpi;
  return static_cast<int>(static_cast<float>(dpi) / 25.4f * mm);
}

void TCTablePrinter::CalcPageRect() {
  // The unprintable edge, taken as equal on both sides of the paper.
  const QRectF printable = printer_->pageLayout().paintRect(QPageLayout::Millimeter);
  const double h = (PhisicalWidth() - printable.width()) / 2;
  const double v = (PhisicalHeight() - printable.height()) / 2;
  // Margins count from the paper's edge, but drawing starts at the printable area. With paper 210
  // mm wide, 202 printable and a left margin of 25, h is 4 and left is 21 mm, or 248 pixels at 300
  // dpi. Fractions of a millimetre are cut off.
  const int left = static_cast<int>(leftMargin_ - h);
  const int right = static_cast<int>(rightMargin_ - h);
  const int top = static_cast<int>(topMargin_ - v);
  const int bottom = static_cast<int>(bottomMargin_ - v);
  left_ = MeasureUnitToPixelsHorz(static_cast<float>(left));
  right_ = printer_->width() - MeasureUnitToPixelsHorz(static_cast<float>(right));
  top_ = MeasureUnitToPixelsVert(static_cast<float>(top));
  bottom_ = printer_->height() - MeasureUnitToPixelsVert(static_cast<float>(bottom));
  hSpacePx_ = MeasureUnitToPixelsHorz(static_cast<float>(horSpace_));
  vSpacePx_ = MeasureUnitToPixelsVert(static_cast<float>(vertSpace_));
  curX_ = left_;
  curY_ = top_;
  tableWidth_ = right_ - left_;
}

int TCTablePrinter::textFlags(const TCPrintedCell& cell) const {
  const int horizontal = cell.alignment == 1 ? Qt::AlignRight : cell.alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
  return Qt::TextWordWrap | Qt::AlignTop | horizontal;
}

int TCTablePrinter::CalcCellHeight(const TCPrintedCell& cell) const {
  // Measured in the width the text is drawn in, so that no wrapped line is lost.
  const int textWidth = std::max(1, cell.width - hSpacePx_);
  // Built for the printer, because screen metrics would wrap the lines differently from the drawn
  // text.
  const QFontMetrics metrics(cell.font, printer_.get());
  return metrics.boundingRect(QRect(0, 0, textWidth, kUnboundedHeight), textFlags(cell), cell.text).height();
}

int TCTablePrinter::CalcRowHeight() {
  const int n = cells_.Count();
  if (n == 0) return 0;
  int tallest = 0;
  for (int i = 0; i < n; ++i) {
    TCPrintedCell* cell = cells_.At(i);
    // The padding is taken out before sharing and added back per cell, so shares that sum to 1
    // fill the table. With 2000 pixels, two cells and a padding of 10, a share of 0.5 gives 0.5 *
    // 1960 + 20 = 1000. The width must be set before the height is measured.
    cell->width = cell->widthShare == 0
                      ? tableWidth_ / n
                      : static_cast<int>(cell->widthShare * static_cast<float>(tableWidth_ - n * 2 * hSpacePx_)) +
                            2 * hSpacePx_;
    tallest = std::max(tallest, CalcCellHeight(*cell));
  }
  return tallest + 2 * vSpacePx_;
}

bool TCTablePrinter::PrintRow(int cellType, bool firstOnPage) {
  if (cells_.Count() == 0) return true;
  const int h = CalcRowHeight();
  int clipBottom = kUnboundedHeight;
  if (cellType == ctPageHeader) {
    // The header grows upwards from the table area, so a taller one reaches further into the top
    // margin.
    rowTop_ = top_ - h;
  } else if (cellType == ctPageFooter) {
    rowTop_ = bottom_;
  } else {
    rowTop_ = curY_;
    curY_ += h;
    // With bottom_ 3000, curY_ 2900 and a height of 150, 3050 is too low and nothing is drawn.
    // curY_ stays past the bottom until NewPage resets it.
    if (curY_ > bottom_) {
      // A row taller than an empty page would never fit: it is cut at the
      // page bottom, and the job goes on with the next row.
      if (!firstOnPage) return false;
      // Leaves no room on this page, so the next row with any height starts a new one.
      curY_ = bottom_;
      clipBottom = bottom_;
    }
  }
  curX_ = left_;
  for (int i = 0; i < cells_.Count(); ++i) {
    TCPrintedCell* cell = cells_.At(i);
    // Only table header and body cells take the common frame colour; in PrintCell the others fall
    // back to their background, or get no frame when that is none too.
    if ((cellType == ctTableHeader || cellType == ctBody) && !cell->frameColour.isValid())
      cell->frameColour = frameColor_;
    PrintCell(*cell, h, clipBottom);
    curX_ += cell->width;
  }
  return true;
}

void TCTablePrinter::PrintCell(const TCPrintedCell& cell, int rowHeight, int clipBottom) {
  QPainter& p = *painter_;
  const int x = curX_, y = rowTop_, s = hSpacePx_, t = vSpacePx_, w = cell.width;
  p.save();
  // One pixel wider than the frame, because drawRect puts the right edge just outside the
  // rectangle's width.
  if (clipBottom < kUnboundedHeight) p.setClipRect(QRect(x, y, s + w + 1, clipBottom - y));
  const QRect frame(x, y, s + w, rowHeight);
  if (cell.colour.isValid()) p.fillRect(frame, cell.colour);
  const QColor pen = cell.frameColour.isValid() ? cell.frameColour : cell.colour;
  if (pen.isValid()) {
    p.setPen(QPen(pen, cell.penWidth, cell.penStyle));
    p.setBrush(Qt::NoBrush);
    p.drawRect(frame);
  }
  p.setFont(cell.font);
  p.setPen(cell.textColour);
  p.drawText(QRect(x + s, y + t, std::max(1, w - s), rowHeight - 2 * t), textFlags(cell), cell.text);
  p.restore();
}
