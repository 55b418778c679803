// The base form of settings dialogs: a tab widget for the settings pages
// above a panel with "Сохранить" and "Отменить", and a form translator. A
// derived dialog overrides validateInput; OK keeps the dialog open while it
// fails.
#pragma once

#include <QDialog>

class QFrame;
class QPushButton;
class QTabWidget;
class TCFormTranslator;

class TConfigFormTemplate : public QDialog {
  Q_OBJECT
 public:
  explicit TConfigFormTemplate(QWidget* owner = nullptr);

  QTabWidget* pageControl() const { return PageControl1; }
  QPushButton* okButton() const { return btnOk; }
  QPushButton* cancelButton() const { return btnCancel; }
  TCFormTranslator* translator() const { return cfrmtransl1; }
  // True when the settings may be saved (always, in the base form).
  virtual bool validateInput() { return true; }
  bool validate() { return validateInput(); }
  void btnOkClick();

 private:
  QTabWidget* PageControl1;
  QFrame* pnl1;
  QPushButton* btnOk;
  QPushButton* btnCancel;
  TCFormTranslator* cfrmtransl1;
};

// A field that must not be empty: its text, without blanks, is not empty.
// Otherwise the page (when given) is shown, the message naming the field
// (requiredFieldMessage) appears and the field takes the focus.
// A hidden or disabled field, or one on a hidden page, counts as filled: the
// user could not fill it in.
bool checkRequiredField(TConfigFormTemplate* form, QWidget* control, QWidget* sheet);
// The message of an empty required field, naming it by its label (the label
// whose buddy it is, else the one before it in its grid or form row).
QString requiredFieldMessage(const QWidget* control);
