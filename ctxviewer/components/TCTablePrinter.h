// Prints a table on a QPrinter, one row at a time from its row source: each
// row is a list of cells (text, alignment, colours, width share, font) laid
// across the page between the margins, word-wrapped, as high as its tallest
// cell. Page header, page footer, title and table header rows hold exactly
// the cells the row source gives. Lengths set by the user are whole
// millimetres.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPrinter;
class QWidget;

// The kind of row asked for.
enum TCCellTypes { ctPageHeader = 0, ctTitle = 1, ctTableHeader = 2, ctBody = 3, ctPageFooter = 4 };

// One cell of the current row. An invalid colour stands for "none".
class TCPrintedCell {
 public:
  TCPrintedCell(const QString& text, int alignment, float widthShare, const QColor& colour, const QFont& font);
  void SetFont(const QFont& f) { font = f; }

  QString text;
  int alignment;          // 0 left, 1 right, 2 centre
  QColor colour;          // background; also the frame when frameColour is none
  QColor textColour = Qt::black;
  QColor frameColour;     // none: the background colour
  Qt::PenStyle penStyle = Qt::SolidLine;
  int penWidth = 1;
  float widthShare;       // share of the table width; 0: an equal share
  int width = -1;         // device pixels, set when the row is laid out
  QFont font;
};

// The cells of the current row; owns them.
class TCCellsList {
 public:
  int Count() const { return static_cast<int>(cells_.size()); }
  TCPrintedCell* At(int index) const { return cells_.at(static_cast<size_t>(index)).get(); }
  TCPrintedCell* AddCell(const QString& text, int alignment, float widthShare, const QColor& colour, const QFont& font);
  void FreeAll() { cells_.clear(); }

 private:
  std::vector<std::unique_ptr<TCPrintedCell>> cells_;
};

class TCTablePrinter : public QObject {
  Q_OBJECT
  Q_PROPERTY(int TopMargin READ topMargin WRITE SetTopMargin)
  Q_PROPERTY(int BottomMargin READ bottomMargin WRITE SetBottomMargin)
  Q_PROPERTY(int LeftMargin READ leftMargin WRITE SetLeftMargin)
  Q_PROPERTY(int RightMargin READ rightMargin WRITE SetRightMargin)
  Q_PROPERTY(QString Title MEMBER title_)
  Q_PROPERTY(bool PrintHeader MEMBER printHeader_)
  Q_PROPERTY(bool PrintFooter MEMBER printFooter_)
  Q_PROPERTY(bool RepeatTableHeader MEMBER repeatTableHeader_)
  Q_PROPERTY(QColor FrameColor MEMBER frameColor_)
  Q_PROPERTY(QFont PrintFont READ printFont WRITE SetPrintFont)
  Q_PROPERTY(bool PrintTableHeader READ printTableHeader WRITE SetPrintTableHeader)
  Q_PROPERTY(bool PrintTitle MEMBER printTitle_)
  Q_PROPERTY(bool Available READ GetAvailable)
  Q_PROPERTY(int HorSpace MEMBER horSpace_)
  Q_PROPERTY(int VertSpace MEMBER vertSpace_)

 public:
  using TFGetRowEvent = std::function<void(QObject* sender, int cellType, int rowNumber, bool& cancelPrint)>;
  using TNotifyEvent = std::function<void(QObject* sender)>;

  explicit TCTablePrinter(QObject* owner = nullptr);
  ~TCTablePrinter() override;

  // The device printed on (created with the printer; PDF output is chosen on it).
  QPrinter* printer() const { return printer_.get(); }

  int topMargin() const { return topMargin_; }
  int bottomMargin() const { return bottomMargin_; }
  int leftMargin() const { return leftMargin_; }
  int rightMargin() const { return rightMargin_; }
  void SetTopMargin(int mm) { if (!GetIsPrinting()) topMargin_ = mm; }
  void SetBottomMargin(int mm) { if (!GetIsPrinting()) bottomMargin_ = mm; }
  void SetLeftMargin(int mm) { if (!GetIsPrinting()) leftMargin_ = mm; }
  void SetRightMargin(int mm) { if (!GetIsPrinting()) rightMargin_ = mm; }
  const QFont& printFont() const { return printFont_; }
  void SetPrintFont(const QFont& f) { printFont_ = f; }
  bool printTableHeader() const { return printTableHeader_; }
  void SetPrintTableHeader(bool on);
  // A printer is installed, or the output goes to a PDF file.
  bool GetAvailable() const;
  bool GetIsPrinting() const { return painter_ != nullptr; }
  void SetOnGetRow(TFGetRowEvent handler) { onGetRow_ = std::move(handler); }

  // Prints the whole table; nothing when no printer is available or a job runs.
  void Print();
  // Shows the table in a print preview dialog.
  void Preview(QWidget* parent);
  TCPrintedCell* AddCell(const QString& text, int alignment, float widthShare, const QColor& colour);
  bool BeginDoc();
  void EndDoc();
  void Abort();

  // Paper size in millimetres.
  double PhisicalWidth() const;
  double PhisicalHeight() const;
  int MeasureUnitToPixelsHorz(float mm) const;
  int MeasureUnitToPixelsVert(float mm) const;
  int pageNumber() const { return page_; }
  // The table area of the current page in device pixels.
  QRect pageRect() const { return QRect(QPoint(left_, top_), QPoint(right_ - 1, bottom_ - 1)); }
  // Lays out the current row; its height in pixels (0 for an empty row).
  int CalcRowHeight();
  const TCCellsList& cells() const { return cells_; }

  TNotifyEvent OnBeginDoc, OnEndDoc, OnAbortDoc, OnNewPage;

 protected:
  bool NewPage();
  bool PrintPageTitles();
  bool GetRow(int cellType, int rowNumber);
  bool PrintRow(int cellType, bool firstOnPage = false);
  int CalcCellHeight(const TCPrintedCell& cell) const;
  void PrintCell(const TCPrintedCell& cell, int rowHeight, int clipBottom);
  void CalcPageRect();

 private:
  void printJob();
  bool titleRow(int cellType);
  int textFlags(const TCPrintedCell& cell) const;

  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<QPainter> painter_;
  TCCellsList cells_;
  TFGetRowEvent onGetRow_;
  QString title_;
  QFont printFont_;
  QColor frameColor_;
  int topMargin_ = 20, bottomMargin_ = 20, leftMargin_ = 25, rightMargin_ = 20;
  int horSpace_ = 1, vertSpace_ = 1;
  bool printHeader_ = false, printFooter_ = false, repeatTableHeader_ = false;
  bool printTableHeader_ = false, printTitle_ = false;
  int page_ = 0;
  int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
  int hSpacePx_ = 0, vSpacePx_ = 0, tableWidth_ = 0;
  int curX_ = 0, curY_ = 0, rowTop_ = 0;
};
