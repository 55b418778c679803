// The sort dialog: the column to sort by and the direction.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class TCAdvancedListView;
class TRadioGroup;

class TSortListParsForm : public QDialog {
  Q_OBJECT
 public:
  TSortListParsForm(QWidget* owner, TCAdvancedListView* view);

  QLabel* Label1;
  QComboBox* ComboBox1;      // the column captions; editable
  TRadioGroup* RadioGroup1;  // 0 descending, 1 ascending
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
};

// True when the dialog was cancelled. On OK column is the chosen column
// (-1 when the typed text names none) and ascending the direction.
bool getSortListPars(TCAdvancedListView* view, int& column, bool& ascending);
