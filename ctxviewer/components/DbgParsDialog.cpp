/*
 * Lets the user choose debug categories and output targets. The constructor fills the category
 * list from the runtime's descriptor table; the caller loads the current state with setMask and
 * setFlags, runs the dialog and reads mask and flags back if it was accepted. The dialog itself
 * does not apply the choice to the runtime.
 */
#include "ctxviewer/components/DbgParsDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ctxviewer/components/DialogButtons.h"
#include "ctxviewer/components/TCFlagsBox.h"
#include "ctxviewer/components/TCheckBoxes.h"
#include "ctxviewer/framework/qtext.h"
#include "rtl/log.h"

namespace {
constexpr int kVisibleRows = 5;
}  // namespace

TEvDiagDialog::TEvDiagDialog(QWidget* owner) : QDialog(owner) {
  setObjectName("EvDiagDialog");
  setWindowTitle(trText("Параметры вывода отладочной информации"));
  lbl1 = new QLabel(trText("Категория:"), this);
  cflgsbx1 = new TCFlagsBox(this);
  cflgsbx1->setObjectName("cflgsbx1");
  cflgsbx1->setReadOnly(true);
  cflgsbx1->setText("[]");
  cflgsbx1->setRowsVisible(kVisibleRows);
  chckbxs1 = new TCheckBoxes(this);
  chckbxs1->setObjectName("chckbxs1");
  chckbxs1->setTitle(trText("Вывод диагностики"));
  chckbxs1->SetStrings({trText("На экран "), trText("В файл журнала")});
  btn1 = new QPushButton(trText("Сброс"), this);
  connect(btn1, &QPushButton::clicked, this, &TEvDiagDialog::btn1Click);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbl1);
  layout->addWidget(cflgsbx1);
  layout->addWidget(chckbxs1);
  // The reset button goes in as the leading widget, which puts it at the left end of the row.
  const DialogButtonRow row = addDialogButtons(this, layout, trText("Применить"), trText("Отменить"), false, btn1);
  Button1 = row.ok;
  Button2 = row.cancel;
  // The table ends at an entry with a null name; a null table leaves the list empty.
  for (const TCDbgMaskDescriptor* d = getDbgMaskDesctiptors(); d && d->name; ++d) cflgsbx1->AddItem(qs(d->name), d->mask);
}

uint64_t TEvDiagDialog::mask() const { return cflgsbx1->GetChecked(); }
void TEvDiagDialog::setMask(uint64_t mask) { cflgsbx1->SetChecked(mask); }
unsigned TEvDiagDialog::flags() const { return chckbxs1->GetChecked(); }
void TEvDiagDialog::setFlags(unsigned flags) { chckbxs1->SetChecked(flags); }

// Clears both controls but leaves the dialog open, so the reset counts only once the user accepts.
void TEvDiagDialog::btn1Click() {
  cflgsbx1->SetChecked(0);
  chckbxs1->SetChecked(0);
}
