// The properties dialog of an HSM token being initialised: the slot name (the
// token label, with a history of names entered), the token name, and the
// administrator password with its confirmation.
#pragma once

#include <QDialog>

#include "ctxviewer/app/TCHSMTokens.h"
#include "rtl/secret.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TCompoundHistoryEdit;

// Shows the keyboard layout's three-letter name in the indicator: black for
// the English layout, maroon for any other.
void showKeyboardLayout(QLabel* indicator);

class THsmTokenPropsDlg : public QDialog {
  Q_OBJECT
 public:
  // entry: the entry being edited (its label and token name are shown).
  explicit THsmTokenPropsDlg(TCHSMTokenDescriptor* entry, QWidget* owner = nullptr);
  ~THsmTokenPropsDlg() override;

  TCompoundHistoryEdit* slotNameEdit() const { return chedt1; }
  QLineEdit* tokenNameEdit() const { return edt3; }
  QLineEdit* passwordEdit() const { return edt1; }
  QLineEdit* confirmEdit() const { return edt2; }
  QPushButton* okButton() const { return OKBtn; }
  QPushButton* cancelButton() const { return CancelBtn; }
  QLabel* layoutIndicator() const { return pnl3; }

  // The slot name without surrounding blanks.
  TCString slotName() const;
  // The confirmation field's text without surrounding blanks.
  TCSecret adminPassword() const;
  // Empties both password fields.
  void clearPasswords();

  void OKBtnClick();
  void passwordsChanged();
  void tmr1Timer();

 private:
  TCHSMTokenDescriptor* entry_;
  TCompoundHistoryEdit* chedt1;
  QLineEdit* edt3;
  QLineEdit* edt1;
  QLineEdit* edt2;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QLabel* pnl3;
  QTimer* tmr1;
};
