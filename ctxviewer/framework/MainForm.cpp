/*
 * Holds one window in a QPointer, which reads as null once the window is destroyed; null never
 * counts as the main form.
 */
#include "ctxviewer/framework/MainForm.h"

#include <QPointer>
#include <QWidget>

namespace {
QPointer<QWidget>& mainFormSlot() {
  static QPointer<QWidget> form;
  return form;
}
}  // namespace

void setProgramMainForm(QWidget* form) { mainFormSlot() = form; }

QWidget* programMainForm() { return mainFormSlot().data(); }

bool isProgramMainForm(const QWidget* form) { return form != nullptr && form == mainFormSlot().data(); }
