/*
 * Holds the fonts, colours and title for table export and passes part of them on to the printer.
 * Each new title also switches the printer's PrintTitle, on for a non-empty text and off for an
 * empty one.
 */
#include "ctxviewer/components/TblSettings.h"

TTblExportsSettings::TTblExportsSettings(TCTablePrinter* printer, QObject* parent) : QObject(parent), p_(printer) {
  setObjectName("ExportsSettings");
  headerFont_.setBold(true);
  titleFont_ = QFont("Times New Roman", 16);
  titleFont_.setBold(true);
  // Through the setters, so that the printer follows.
  setBorderColor(Qt::black);
  setExportTitle(QString());
}

void TTblExportsSettings::setBodyFont(const QFont& f) {
  bodyFont_ = f;
  p_->SetPrintFont(f);
}

void TTblExportsSettings::setBorderColor(const QColor& c) {
  borderColor_ = c;
  p_->setProperty("FrameColor", c);
}

void TTblExportsSettings::setExportTitle(const QString& title) {
  exportTitle_ = title;
  p_->setProperty("PrintTitle", !title.isEmpty());
}
