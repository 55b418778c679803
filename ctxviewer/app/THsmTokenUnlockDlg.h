// The dialog that unlocks an HSM token's user PIN: the administrator
// password, the new user password and its confirmation.
#pragma once

#include "ctxviewer/app/THsmPasswordDialog.h"
#include "ctxviewer/model/TCHSMTokens.h"

class QLabel;
class QLineEdit;

class THsmTokenUnlockDlg : public THsmPasswordDialog {
  Q_OBJECT
 public:
  explicit THsmTokenUnlockDlg(TCHSMTokenDescriptor* entry, QWidget* owner = nullptr);
  ~THsmTokenUnlockDlg() override;

  QLabel* heading() const { return txt1; }
  QLineEdit* adminEdit() const { return edt3; }
  QLineEdit* newPasswordEdit() const { return edt1; }
  QLineEdit* confirmEdit() const { return edt2; }

  // The texts without surrounding blanks.
  TCSecret adminPassword() const;
  TCSecret newPassword() const;
  // Wipes and empties the three password fields.
  void clearPasswords();

  void fieldsChanged();

 private:
  TCHSMTokenDescriptor* entry_;
  QLabel* txt1;
  QLineEdit* edt3;
  QLineEdit* edt1;
  QLineEdit* edt2;
};

// Asks for the administrator password and the new user password of the
// entry's token; false when cancelled.
bool askUnlock(TCHSMTokenDescriptor* entry, TCSecret& adminPassword, TCSecret& newPassword);
