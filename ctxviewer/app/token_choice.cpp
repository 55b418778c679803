/*
 * Shows the devices of a list in a TSelDevForm, fills in missing labels and serials, and maps the
 * chosen name back to its slot. The list is the only link between the form's rows and the slots.
 */
#include "ctxviewer/app/token_choice.h"

#include <QTreeWidget>

#include "ctxviewer/app/TSelDevForm.h"
#include "ctxviewer/framework/qtext.h"
#include "p11/admin/p11_token_admin.h"
#include "rtl/TCStringList.h"

TCP11Slot* chooseToken(const TCStringList& list, bool check) {
  TSelDevForm form(list, check, false);
  // Each device that carries its slot shows the slot's label and serial.
  QTreeWidget* view = form.list();
  for (int i = 0; i < view->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = view->topLevelItem(i);
    // Rows are matched by the name in column 0, not by position.
    const int at = list.find(u8(item->text(0)).c_str());
    TCP11Slot* slot = at >= 0 ? tokenSlotAt(list, at) : nullptr;
    if (slot == nullptr) continue;
    // Only empty cells are filled; text the form already put there is kept.
    if (item->text(1).isEmpty()) item->setText(1, qs(tokenSlotLabel(*slot)));
    if (item->text(2).isEmpty()) item->setText(2, qs(tokenSlotSerial(*slot)));
  }
  if (form.exec() != QDialog::Accepted) return nullptr;
  const int at = list.find(form.selectedName().c_str());
  // Null means either a cancelled dialog or a name without an entry in the list.
  return at >= 0 ? tokenSlotAt(list, at) : nullptr;
}
