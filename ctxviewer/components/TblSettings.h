// The two stored settings objects of a list view: print settings, which are
// the list's printer's own properties, and export settings (fonts, colours,
// table title) shared by the HTML export and the printout. Qt fonts carry
// no colour, so each font has a colour property beside it.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QVariant>

#include "ctxviewer/components/TCTablePrinter.h"

// Holds no values of its own: each accessor reads or writes the printer behind p_, either through
// its methods or, by way of get and put, through its Qt properties by name. A change made directly
// on the printer therefore shows here at once, and the other way round. The printer is not owned
// and must be alive whenever an accessor runs.
class TTblPrintSettings : public QObject {
  Q_OBJECT
  Q_PROPERTY(int TopMargin READ topMargin WRITE setTopMargin)
  Q_PROPERTY(int BottomMargin READ bottomMargin WRITE setBottomMargin)
  Q_PROPERTY(int LeftMargin READ leftMargin WRITE setLeftMargin)
  Q_PROPERTY(int RightMargin READ rightMargin WRITE setRightMargin)
  Q_PROPERTY(int HorSpace READ horSpace WRITE setHorSpace)
  Q_PROPERTY(int VertSpace READ vertSpace WRITE setVertSpace)
  Q_PROPERTY(QString JobTitle READ jobTitle WRITE setJobTitle)
  Q_PROPERTY(bool PrintHeader READ printHeader WRITE setPrintHeader)
  Q_PROPERTY(bool PrintFooter READ printFooter WRITE setPrintFooter)
  Q_PROPERTY(bool RepeatTableHeader READ repeatTableHeader WRITE setRepeatTableHeader)
  Q_PROPERTY(bool PrintTitle READ printTitle WRITE setPrintTitle)
  Q_PROPERTY(bool PrintTableHeader READ printTableHeader WRITE setPrintTableHeader)

 public:
  // Only stores the pointer and does not touch the printer, so creating this object changes no
  // print setting.
  TTblPrintSettings(TCTablePrinter* printer, QObject* parent) : QObject(parent), p_(printer) {
    setObjectName("PrinterSettings");
  }
  int topMargin() const { return p_->topMargin(); }
  void setTopMargin(int mm) { p_->SetTopMargin(mm); }
  int bottomMargin() const { return p_->bottomMargin(); }
  void setBottomMargin(int mm) { p_->SetBottomMargin(mm); }
  int leftMargin() const { return p_->leftMargin(); }
  void setLeftMargin(int mm) { p_->SetLeftMargin(mm); }
  int rightMargin() const { return p_->rightMargin(); }
  void setRightMargin(int mm) { p_->SetRightMargin(mm); }
  int horSpace() const { return get("HorSpace").toInt(); }
  void setHorSpace(int mm) { put("HorSpace", mm); }
  int vertSpace() const { return get("VertSpace").toInt(); }
  void setVertSpace(int mm) { put("VertSpace", mm); }
  // The printer's property is called Title, not JobTitle; the getter and the setter must use the
  // same name.
  QString jobTitle() const { return get("Title").toString(); }
  void setJobTitle(const QString& t) { put("Title", t); }
  bool printHeader() const { return get("PrintHeader").toBool(); }
  void setPrintHeader(bool on) { put("PrintHeader", on); }
  bool printFooter() const { return get("PrintFooter").toBool(); }
  void setPrintFooter(bool on) { put("PrintFooter", on); }
  bool repeatTableHeader() const { return get("RepeatTableHeader").toBool(); }
  void setRepeatTableHeader(bool on) { put("RepeatTableHeader", on); }
  // TTblExportsSettings::setExportTitle writes this same printer property. After
  // setPrintTitle(false), setting a non-empty export title turns it on again, so the later call
  // wins.
  bool printTitle() const { return get("PrintTitle").toBool(); }
  void setPrintTitle(bool on) { put("PrintTitle", on); }
  bool printTableHeader() const { return p_->printTableHeader(); }
  void setPrintTableHeader(bool on) { p_->SetPrintTableHeader(on); }

 private:
  // An unknown name gives an invalid QVariant, which the getters turn into 0, false or an empty
  // string, so a misspelt name raises no error.
  QVariant get(const char* name) const { return p_->property(name); }
  // For a name the printer does not declare, setProperty creates a dynamic property instead of
  // failing, so the spelling has to match the printer's exactly.
  void put(const char* name, const QVariant& v) { p_->setProperty(name, v); }
  TCTablePrinter* p_;
};

// Unlike the print settings, this class stores its values itself. The setters of the body font,
// the border colour and the title also inform the printer; the properties declared with MEMBER are
// plain storage, and writing them calls no code here.
class TTblExportsSettings : public QObject {
  Q_OBJECT
  Q_PROPERTY(QFont BodyFont READ bodyFont WRITE setBodyFont)
  Q_PROPERTY(QColor BodyFontColor MEMBER bodyFontColor_)
  Q_PROPERTY(QColor BorderColor READ borderColor WRITE setBorderColor)
  Q_PROPERTY(QColor HeaderColor MEMBER headerColor_)
  Q_PROPERTY(QColor BodyColor MEMBER bodyColor_)
  Q_PROPERTY(QFont HeaderFont MEMBER headerFont_)
  Q_PROPERTY(QColor HeaderFontColor MEMBER headerFontColor_)
  Q_PROPERTY(QFont TitleFont MEMBER titleFont_)
  Q_PROPERTY(QColor TitleFontColor MEMBER titleFontColor_)
  Q_PROPERTY(QString ExportTitle READ exportTitle WRITE setExportTitle)

 public:
  TTblExportsSettings(TCTablePrinter* printer, QObject* parent);

  const QFont& bodyFont() const { return bodyFont_; }
  // The constructor does not call this, so the printer keeps the font it has until a body font is
  // set.
  void setBodyFont(const QFont& f);
  QColor borderColor() const { return borderColor_; }
  void setBorderColor(const QColor& c);
  QString exportTitle() const { return exportTitle_; }
  void setExportTitle(const QString& title);
  QColor bodyFontColor() const { return bodyFontColor_; }
  QColor headerColor() const { return headerColor_; }
  QColor bodyColor() const { return bodyColor_; }
  const QFont& headerFont() const { return headerFont_; }
  QColor headerFontColor() const { return headerFontColor_; }
  const QFont& titleFont() const { return titleFont_; }
  QColor titleFontColor() const { return titleFontColor_; }

 private:
  TCTablePrinter* p_;
  QFont bodyFont_;
  QColor bodyFontColor_ = Qt::black;
  // Has no initial value here because the constructor sets black through setBorderColor, which
  // also reaches the printer.
  QColor borderColor_;
  QColor headerColor_ = QColor(0, 0, 128);   // navy
  QColor bodyColor_ = Qt::white;
  QFont headerFont_;
  QColor headerFontColor_ = Qt::white;
  QFont titleFont_;
  QColor titleFontColor_ = Qt::blue;
  QString exportTitle_;
};
