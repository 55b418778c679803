/*
 * Puts a browse button inside a compound edit and fills the edit from a file dialog. Each click
 * builds a fresh dialog from the current properties and text, so a change to them counts from the
 * next click. BtnClick writes the text only when a file was accepted.
 */
#include "ctxviewer/components/TCFileNameEdit.h"

#include <QFileDialog>
#include <QPushButton>
#include <QStyle>

TCFileNameEdit::TCFileNameEdit(QWidget* parent) : TCompoundEdit(parent), button_(new QPushButton(this)) {
  button_->setObjectName("FButton");
  button_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  // Keeps the focus in the edit; the two calls after it keep Enter from pressing the button inside
  // a dialog.
  button_->setFocusPolicy(Qt::NoFocus);
  button_->setAutoDefault(false);
  button_->setDefault(false);
  button_->setCursor(Qt::ArrowCursor);
  button_->resize(kButtonWidth, height());
  setInnerButton(button_);
  connect(button_, &QPushButton::clicked, this, &TCFileNameEdit::BtnClick);
}

QFileDialog* TCFileNameEdit::makeDialog() {
  auto* dlg = new QFileDialog(this, dlgTitle_);
  // Qt's own dialog: the same on every desktop and drivable in tests.
  dlg->setOption(QFileDialog::DontUseNativeDialog);
  if (usedForSave_) {
    // Saving asks before overwriting and accepts a file that does not exist yet.
    dlg->setAcceptMode(QFileDialog::AcceptSave);
    dlg->setFileMode(QFileDialog::AnyFile);
  } else {
    dlg->setAcceptMode(QFileDialog::AcceptOpen);
    dlg->setFileMode(QFileDialog::ExistingFile);
  }
  QStringList filters = vclFilterToNameFilters(dlgFilter_);
  if (!filters.isEmpty()) dlg->setNameFilters(filters);
  dlg->setDefaultSuffix(dlgDefExt_);
  QString current = text();
  if (!current.isEmpty()) dlg->selectFile(current);
  return dlg;
}

void TCFileNameEdit::BtnClick() {
  QFileDialog* dlg = makeDialog();
  if (dlg->exec() == QDialog::Accepted && !dlg->selectedFiles().isEmpty()) setText(dlg->selectedFiles().first());
  // The dialog has this edit as its parent, so without the delete one more would stay alive after
  // each click.
  delete dlg;
}

QStringList vclFilterToNameFilters(const QString& filter) {
  QStringList parts = filter.split('|');
  QStringList out;
  // Steps over pairs of description and pattern: "Text|*.txt;*.log|All" gives "Text (*.txt *.log)"
  // and drops the unpaired "All".
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1].split(';', Qt::SkipEmptyParts).join(' ').trimmed();
    if (patterns.isEmpty()) continue;
    out << QString("%1 (%2)").arg(parts[i].trimmed(), patterns);
  }
  return out;
}
