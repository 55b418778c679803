/*
 * Asks for a search text, a starting point and a direction, and hands them back through
 * getSearchText. The constructor builds the controls, applies the starting values and then loads
 * the history if a name was given. The direction matters only when searching from the current
 * position, so its group is enabled or disabled with the starting point. Derived forms add their
 * controls after this constructor has finished.
 */
#include "ctxviewer/components/FindStringForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ctxviewer/components/DialogButtons.h"
#include "ctxviewer/components/THistoryEdit.h"
#include "ctxviewer/components/TRadioGroup.h"
#include "ctxviewer/framework/qtext.h"

namespace {
constexpr int kHistoryEntries = 20;
}  // namespace

QWidget* dialogOwner() { return QApplication::activeWindow(); }

TCFindForm::TCFindForm(QWidget* owner, bool fromBeginning, bool forward, const char* historyName)
    : QDialog(owner), body_(new QVBoxLayout) {
  setObjectName("CFindForm");
  setWindowTitle(trText("Найти значение"));
  Label1 = new QLabel(trText("&Строка для поиска"), this);
  SearchEdit = new THistoryEdit(this);
  SearchEdit->setObjectName("SearchEdit");
  Label1->setBuddy(SearchEdit);
  RadioGroup1 = new TRadioGroup(trText("&Искать"), this);
  RadioGroup1->setItems({trText("С начала"), trText("От текущей позиции")});
  RadioGroup2 = new TRadioGroup(trText("&Направление поиска"), this);
  RadioGroup2->setItems({trText("Вперед"), trText("Назад")});
  connect(RadioGroup1, &TRadioGroup::clicked, this, &TCFindForm::RadioGroup1Click);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(SearchEdit);
  // Still empty here, but its place is fixed: whatever a derived constructor adds appears between
  // the search text and the radio groups.
  layout->addLayout(body_);
  auto* groups = new QHBoxLayout;
  groups->addWidget(RadioGroup1);
  groups->addWidget(RadioGroup2);
  layout->addLayout(groups);
  const DialogButtonRow row = addDialogButtons(this, layout, trText("&Искать"), trText("&Отменить"), true);
  Button1 = row.ok;
  Button2 = row.cancel;
  Button3 = row.help;

  RadioGroup1->setItemIndex(fromBeginning ? 0 : 1);
  // Backward is preselected only together with the current position; fromBeginning true with
  // forward false still shows forward.
  RadioGroup2->setItemIndex(RadioGroup1->itemIndex() == 1 && !forward ? 1 : 0);
  SearchEdit->setMaxHCount(kHistoryEntries);
  // A null or empty name leaves the registry settings untouched and nothing is loaded. Otherwise
  // the key and value name must be set before Load().
  if (historyName && *historyName) {
    SearchEdit->regInfo()->SetRootKey(TRegistryRoots::hkCURRENT_USER);
    SearchEdit->regInfo()->SetKey("Software\\Velmar\\Search");
    SearchEdit->regInfo()->SetValueName(historyName);
    SearchEdit->SetSaveHistory(true);
    SearchEdit->Load();
  } else {
    SearchEdit->SetSaveHistory(false);
  }
  // Brings the direction group in line with the starting values, before any click.
  RadioGroup1Click();
}

void TCFindForm::RadioGroup1Click() { RadioGroup2->setEnabled(RadioGroup1->itemIndex() == 1); }

void TCFindForm::done(int result) {
  // Returning without calling the base method leaves the dialog running; cancelling passes even
  // with an empty text.
  if (result == QDialog::Accepted && SearchEdit->currentText().isEmpty()) return;
  QDialog::done(result);
}

bool getSearchText(QString& text, bool& fromBeginning, bool& forward, const char* historyName) {
  TCFindForm form(dialogOwner(), fromBeginning, forward, historyName);
  if (form.exec() != QDialog::Accepted) return true;
  fromBeginning = form.RadioGroup1->itemIndex() == 0;
  forward = form.RadioGroup2->itemIndex() == 0;
  text = form.SearchEdit->currentText();
  return false;
}
