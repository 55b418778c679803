// What the HSM token dialogs share: the keyboard-layout panel beside the
// buttons "Выполнить" (enabled by the dialog's own checks) and "Отменить",
// and the timer that keeps the panel current.
#pragma once

#include <QDialog>

#include "rtl/secret.h"

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// Shows the keyboard layout's three-letter name in the indicator: black for
// the English layout, maroon for any other.
void showKeyboardLayout(QLabel* indicator);

class THsmPasswordDialog : public QDialog {
  Q_OBJECT
 public:
  QPushButton* okButton() const { return OKBtn; }
  QPushButton* cancelButton() const { return CancelBtn; }
  QLabel* layoutIndicator() const { return pnl3; }

  void tmr1Timer();

 protected:
  explicit THsmPasswordDialog(QWidget* owner);
  // Adds the row of the layout panel and the two buttons and starts the
  // layout timer; "Отменить" rejects the dialog.
  void addButtonRow(QBoxLayout* layout);
  // A password field's text without surrounding blanks, as UTF-8 held as a secret.
  static TCSecret trimmedSecret(const QLineEdit* edit);

  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QLabel* pnl3 = nullptr;
  QTimer* tmr1 = nullptr;
};
