// The new-password form: the password twice, the keyboard layout, and the
// runtime's password policy (length limits in characters and the quality
// test, which every password passes through, the policy's default included).
#pragma once

#include <QDialog>

#include "rtl/secret.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class TMakePasswordForm : public QDialog {
  Q_OBJECT
 public:
  TMakePasswordForm(const char* caption, QWidget* owner);
  ~TMakePasswordForm() override;

  QLineEdit* passwordEdit() const { return PasswordEdit; }
  QLineEdit* passwordConfirm() const { return PasswordConfirm; }
  QPushButton* saveButton() const { return Button1; }
  QPushButton* cancelButton() const { return Button2; }
  QLabel* layoutName() const { return StaticText1; }
  QLabel* ruleText() const { return RuleText; }
  int minLength() const { return minLen_; }
  // The most characters the edits take: the policy's maximum, 31 without one.
  int maxLength() const { return maxLen_; }
  // The whole password in UTF-8; the form's own copy is wiped.
  TCSecret takePassword();
  // Closing with OK runs the quality test first; a weak password keeps the
  // form open with a message.
  void done(int result) override;

 private:
  void editChange();
  void Timer1Timer();
  void wipeEdits();
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Image1;
  QLabel* Label3;
  QLabel* Label4;
  QLineEdit* PasswordEdit;
  QLineEdit* PasswordConfirm;
  QLabel* StaticText1;
  QLabel* RuleText;
  QPushButton* Button1;
  QPushButton* Button2;
  QTimer* Timer1;
  int minLen_ = 0;
  int maxLen_ = 0;
};

// Runs the form (owner: the given one, else the active window); true when it
// was not closed with OK; the entered password in out (unchanged on cancel).
bool makePasswordDialog(TCSecret& out, const char* caption, QWidget* owner);
// The same dialog answering 0 when a password was entered into out.
int askNewPassword(TCSecret& out, const char* title, QWidget* owner);
