// The new-password form: the password twice, the keyboard layout, and the
// runtime's password policy (length limits and the quality test, which every
// password passes through, the policy's default included).
#pragma once

#include <QDialog>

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
  // Copies the password (at most size - 1 bytes and a zero) and wipes the
  // form's own copy.
  void takePassword(char* out, int size);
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
};

// The size of the buffer the dialogs fill: the policy's maximum length (31
// without one) and the terminating zero.
int passwordBufferSize();
// Runs the form (owner: the given one, else the active window); true when it
// was not closed with OK; the entered password in out (passwordBufferSize bytes).
bool makePasswordDialog(char* out, const char* caption, QWidget* owner);
// The same dialog answering 0 when a password was entered into buffer.
int askNewPassword(char* buffer, const char* title, QWidget* owner);
