// A compound edit with a browse button on its right: the button opens a file
// dialog (for opening or, with UsedForSave, for saving) and puts the chosen
// path into the edit.
#pragma once

#include <QString>

#include "ctxviewer/components/TCompoundEdit.h"

class QFileDialog;
class QPushButton;

class TCFileNameEdit : public TCompoundEdit {
  Q_OBJECT
  Q_PROPERTY(QString DlgTitle MEMBER dlgTitle_)
  // Filter in the window framework's notation: "Text (*.txt)|*.txt|All|*.*".
  Q_PROPERTY(QString DlgFilter MEMBER dlgFilter_)
  Q_PROPERTY(QString DlgDefExt MEMBER dlgDefExt_)
  Q_PROPERTY(bool UsedForSave MEMBER usedForSave_)

 public:
  static constexpr int kButtonWidth = 20;
  explicit TCFileNameEdit(QWidget* parent = nullptr);
  QPushButton* button() const { return button_; }
  // Runs the browse dialog; the edit takes the accepted file name.
  void BtnClick();
  // The dialog BtnClick shows, set up from the properties (the caller owns it).
  QFileDialog* makeDialog();

 private:
  QPushButton* button_;
  QString dlgTitle_;
  QString dlgFilter_;
  QString dlgDefExt_;
  bool usedForSave_ = false;
};

// "Text (*.txt)|*.txt;*.log|All|*.*" -> {"Text (*.txt) (*.txt *.log)", "All (*.*)"};
// a description without its pattern part is dropped.
QStringList vclFilterToNameFilters(const QString& filter);
