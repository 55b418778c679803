/*
 * Builds a dialog's closing button row and wires OK to accept and cancel to reject. The dialog
 * owns the buttons, so the returned pointers are valid only while it lives.
 */
#include "ctxviewer/components/DialogButtons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

#include "ctxviewer/framework/qtext.h"

DialogButtonRow addDialogButtons(QDialog* dialog, QBoxLayout* layout, const QString& okText, const QString& cancelText,
                                 bool withHelp, QWidget* leading) {
  DialogButtonRow row{new QPushButton(okText, dialog), new QPushButton(cancelText, dialog), nullptr};
  row.ok->setDefault(true);
  QObject::connect(row.ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(row.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  if (leading) buttons->addWidget(leading);
  buttons->addStretch();
  buttons->addWidget(row.ok);
  buttons->addWidget(row.cancel);
  if (withHelp) {
    row.help = new QPushButton(trText("&Справка"), dialog);
    // Stays hidden until the caller shows it through row.help.
    row.help->setVisible(false);
    buttons->addWidget(row.help);
  }
  layout->addLayout(buttons);
  return row;
}
