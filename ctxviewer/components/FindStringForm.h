// The find dialog: a search text with its history, where to start and which
// direction. getSearchText runs it.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QVBoxLayout;
class THistoryEdit;
class TRadioGroup;

class TCFindForm : public QDialog {
  Q_OBJECT
 public:
  // historyName: the registry value that keeps the search history (null: no history).
  TCFindForm(QWidget* owner, bool fromBeginning, bool forward, const char* historyName);

  QLabel* Label1;
  THistoryEdit* SearchEdit;
  TRadioGroup* RadioGroup1;   // "С начала" / "От текущей позиции"
  TRadioGroup* RadioGroup2;   // "Вперед" / "Назад"
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;

  void RadioGroup1Click();
  // OK with an empty search text keeps the dialog open.
  void done(int result) override;

 protected:
  // Where derived forms add their controls.
  QVBoxLayout* body() const { return body_; }

 private:
  QVBoxLayout* body_;
};

// The form's owner: the active window (null when none).
QWidget* dialogOwner();

// True when the dialog was cancelled (the outputs are then untouched).
bool getSearchText(QString& text, bool& fromBeginning, bool& forward, const char* historyName);
