/*
 * Extends the general find dialog with controls placed through body(), and fills them from the
 * list view's last search. alvSearch runs the form and, only if it is accepted, stores the case
 * setting in the view and starts the search there.
 */
#include "ctxviewer/components/FindInListViewWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ctxviewer/components/TCAdvancedListView.h"
#include "ctxviewer/components/THistoryEdit.h"
#include "ctxviewer/components/TRadioGroup.h"
#include "ctxviewer/framework/qtext.h"

TCFindInListForm::TCFindInListForm(QWidget* owner, const char* historyName, TCAdvancedListView* view)
    : TCFindForm(owner, view->GetSearchFrom(), view->GetSearchDirection(), historyName) {
  setObjectName("CFindInListForm");
  setWindowTitle(trText("Найти запись"));
  Button1->setText(trText("&Найти"));
  RadioGroup2->setTitle(trText("Н&аправление поиска"));
  Label2 = new QLabel(trText("&В колонке "), this);
  ComboBox1 = new QComboBox(this);
  Label2->setBuddy(ComboBox1);
  CheckBoxNoIgnoreCase = new QCheckBox(trText("Учитывать &регистр"), this);
  body()->addWidget(Label2);
  body()->addWidget(ComboBox1);
  body()->addWidget(CheckBoxNoIgnoreCase);

  ComboBox1->addItem(trText("Все колонки"));
  for (int i = 0; i < view->Columns()->Count(); ++i) ComboBox1->addItem(view->GetAColumn(i)->caption());
  // Entry 0 stands for all columns, so indexes are shifted by one: column -1 selects entry 0 and
  // column 2 selects entry 3. alvSearch subtracts the 1 again.
  ComboBox1->setCurrentIndex(view->searchInColumn() + 1);
  CheckBoxNoIgnoreCase->setChecked(!view->findIgnoreCase());
  // Done after the base constructor has loaded the history, so the view's last search text wins.
  if (!view->GetFindString().isEmpty()) SearchEdit->setEditText(view->GetFindString());
}

bool alvSearch(TCAdvancedListView* view, const char* historyName) {
  TCFindInListForm form(dialogOwner(), historyName, view);
  if (form.exec() != QDialog::Accepted) return false;
  // Set before the search, which gets no case argument of its own.
  view->SetFindIgnoreCase(!form.CheckBoxNoIgnoreCase->isChecked());
  return view->SearchTextEx(form.SearchEdit->currentText(), form.RadioGroup1->itemIndex() == 0,
                            form.RadioGroup2->itemIndex() == 0, false, form.ComboBox1->currentIndex() - 1);
}
