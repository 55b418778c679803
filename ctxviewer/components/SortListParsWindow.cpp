/*
 * Builds a modal form for choosing a sort column and direction, and translates between its
 * controls and the caller's two variables. getSortListPars fills the controls, runs the form and
 * reads them back after OK. The order of the combo box entries and radio items is what links them
 * to column numbers and directions.
 */
#include "ctxviewer/components/SortListParsWindow.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ctxviewer/components/DialogButtons.h"
#include "ctxviewer/components/FindStringForm.h"
#include "ctxviewer/components/TCAdvancedListView.h"
#include "ctxviewer/components/TRadioGroup.h"
#include "ctxviewer/framework/qtext.h"

TSortListParsForm::TSortListParsForm(QWidget* owner, TCAdvancedListView* view) : QDialog(owner) {
  setObjectName("SortListParsForm");
  // The first letter of the caption is the Latin C.
  setWindowTitle(trText("Cортировка записей"));
  Label1 = new QLabel(trText("&Сортировать по колонке"), this);
  ComboBox1 = new QComboBox(this);
  // The user may type a caption, but NoInsert keeps it from becoming an entry, so entry i remains
  // column i.
  ComboBox1->setEditable(true);
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  Label1->setBuddy(ComboBox1);
  RadioGroup1 = new TRadioGroup(trText("Направление"), this);
  // The position is the value: getSortListPars uses 0 for descending and 1 for ascending.
  RadioGroup1->setItems({trText("По &убыванию"), trText("По &возрастанию")});
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(ComboBox1);
  layout->addWidget(RadioGroup1);
  const DialogButtonRow row = addDialogButtons(this, layout, trText("&Применить"), trText("&Отменить"), true);
  Button1 = row.ok;
  Button2 = row.cancel;
  Button3 = row.help;
  for (int i = 0; i < view->Columns()->Count(); ++i) ComboBox1->addItem(view->GetAColumn(i)->caption());
}

bool getSortListPars(TCAdvancedListView* view, int& column, bool& ascending) {
  TSortListParsForm form(dialogOwner(), view);
  // A column beyond the list's columns leaves the entry empty.
  form.ComboBox1->setCurrentIndex(column < form.ComboBox1->count() ? column : -1);
  // itemText gives an empty string for an index out of range, which clears the edit field as well.
  form.ComboBox1->setEditText(form.ComboBox1->itemText(column));
  form.RadioGroup1->setItemIndex(ascending ? 1 : 0);
  // Cancelling leaves column and ascending as the caller passed them.
  if (form.exec() != QDialog::Accepted) return true;
  // Looks up the text, not the current index, because typed text need not change the index. If two
  // columns share a caption, the first one is returned.
  column = form.ComboBox1->findText(form.ComboBox1->currentText(), Qt::MatchExactly);
  ascending = form.RadioGroup1->itemIndex() == 1;
  return false;
}
