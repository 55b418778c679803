// The dialog that unlocks an HSM token's user PIN: the administrator
// password, the new user password and its confirmation.
#pragma once

#include <QDialog>

#include "ctxviewer/app/TCHSMTokens.h"
#include "rtl/secret.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class THsmTokenUnlockDlg : public QDialog {
  Q_OBJECT
 public:
  explicit THsmTokenUnlockDlg(TCHSMTokenDescriptor* entry, QWidget* owner = nullptr);
  ~THsmTokenUnlockDlg() override;

  QLabel* heading() const { return txt1; }
  QLineEdit* adminEdit() const { return edt3; }
  QLineEdit* newPasswordEdit() const { return edt1; }
  QLineEdit* confirmEdit() const { return edt2; }
  QPushButton* okButton() const { return OKBtn; }
  QPushButton* cancelButton() const { return CancelBtn; }
  QLabel* layoutIndicator() const { return pnl3; }

  // The texts without surrounding blanks.
  TCSecret adminPassword() const;
  TCSecret newPassword() const;
  // Empties the three password fields.
  void clearPasswords();

  void fieldsChanged();
  void tmr1Timer();

 private:
  TCHSMTokenDescriptor* entry_;
  QLabel* txt1;
  QLineEdit* edt3;
  QLineEdit* edt1;
  QLineEdit* edt2;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QLabel* pnl3;
  QTimer* tmr1;
};

// Asks for the administrator password and the new user password of the
// entry's token; false when cancelled.
bool askUnlock(TCHSMTokenDescriptor* entry, TCSecret& adminPassword, TCSecret& newPassword);
