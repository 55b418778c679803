// The list find dialog: the find dialog plus the column to search and the
// case switch. alvSearch runs it and searches the list.
#pragma once

#include "ctxviewer/components/FindStringForm.h"

class QCheckBox;
class QComboBox;
class TCAdvancedListView;

class TCFindInListForm : public TCFindForm {
  Q_OBJECT
 public:
  TCFindInListForm(QWidget* owner, const char* historyName, TCAdvancedListView* view);

  QLabel* Label2;
  QComboBox* ComboBox1;             // "Все колонки", then the column captions
  QCheckBox* CheckBoxNoIgnoreCase;
};

// Runs the dialog for the list; true when a row was found.
bool alvSearch(TCAdvancedListView* view, const char* historyName);
