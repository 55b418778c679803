// The properties dialog of an HSM token being initialised: the slot name (the
// token label, with a history of names entered), the token name, and the
// administrator password with its confirmation.
#pragma once

#include "ctxviewer/app/THsmPasswordDialog.h"
#include "ctxviewer/model/TCHSMTokens.h"

class QLineEdit;
class TCompoundHistoryEdit;

class THsmTokenPropsDlg : public THsmPasswordDialog {
  Q_OBJECT
 public:
  // entry: the entry being edited (its label and token name are shown).
  explicit THsmTokenPropsDlg(TCHSMTokenDescriptor* entry, QWidget* owner = nullptr);
  ~THsmTokenPropsDlg() override;

  TCompoundHistoryEdit* slotNameEdit() const { return chedt1; }
  QLineEdit* tokenNameEdit() const { return edt3; }
  QLineEdit* passwordEdit() const { return edt1; }
  QLineEdit* confirmEdit() const { return edt2; }

  // The slot name without surrounding blanks.
  TCString slotName() const;
  // The confirmation field's text without surrounding blanks.
  TCSecret adminPassword() const;
  // Wipes and empties both password fields.
  void clearPasswords();

  void OKBtnClick();
  void passwordsChanged();

 private:
  TCHSMTokenDescriptor* entry_;
  TCompoundHistoryEdit* chedt1;
  QLineEdit* edt3;
  QLineEdit* edt1;
  QLineEdit* edt2;
};
