// The button row at the bottom of the small dialogs: OK (default), cancel,
// and an invisible help button; extra widgets come first, on the left.
#pragma once

#include <QString>

class QBoxLayout;
class QDialog;
class QPushButton;
class QWidget;

struct DialogButtonRow {
  QPushButton* ok;
  QPushButton* cancel;
  QPushButton* help;  // null when the dialog has none
};

DialogButtonRow addDialogButtons(QDialog* dialog, QBoxLayout* layout, const QString& okText, const QString& cancelText,
                                 bool withHelp, QWidget* leading = nullptr);
