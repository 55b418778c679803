/*
 * Makes the editor widget for a value type. createCEditor switches on the type, with small helpers
 * configuring the flag boxes, pickers and text editors, then hides, names and measures the result
 * in one common tail. Types not named in the switch get a text editor. The history setting is read
 * anew for each named text editor that may keep one, so a change affects only editors made later.
 */
#include "ctxviewer/components/EditorFactory.h"

#include "ctxviewer/components/TCDescriptedFlagsBox.h"
#include "ctxviewer/components/TCFileNameEdit.h"
#include "ctxviewer/components/TCFlagsBox.h"
#include "ctxviewer/components/TCNumberEdit.h"
#include "ctxviewer/components/TCOIDEdit.h"
#include "ctxviewer/components/TCompoundHistoryEdit.h"
#include "ctxviewer/components/UXDateTimePicker.h"
#include "ctxviewer/components/UXDatetimeEditor.h"
#include "ctxviewer/framework/qtext.h"
#include "ctxviewer/framework/registry.h"

const char* const kEditorsHistoryKey = "software\\velmar\\X509Editors\\";

namespace {
int tallest = 0;

TCompoundEdit* flagsEditor(QWidget* owner, TCCheckListType type, bool convert) {
  auto* box = new TCDescriptedFlagsBox(owner);
  box->setListType(type);
  box->setConvertValue(convert);
  box->setRowsVisible(7);
  return box;
}

TCompoundEdit* pickerEditor(QWidget* owner, TUXDateTimePicker::TDateTimeKind kind) {
  auto* p = new TUXDateTimePicker(owner);
  p->SetKind(kind);
  p->setShowCheckbox(true);
  p->SetAutoGrayed(false);
  return p;
}

TCompoundEdit* textEditor(QWidget* owner, const TCString& name, bool withHistory) {
  auto* e = new TCompoundHistoryEdit(owner);
  // History is stored under the name, so an unnamed editor cannot have one.
  if (!name.empty() && withHistory && editorsHistoryEnabled()) {
    e->SetSaveHistory(true);
    e->SetMaxHistCount(40);
    e->setProperty("LoadOnFocus", true);
    e->setRowsVisible(5);
    e->setRegParams(TCString(kEditorsHistoryKey) + name, name, true);
  }
  return e;
}
}  // namespace

bool editorsHistoryEnabled() {
  TRegistry reg;
  // Preset to on, so a missing key leaves the history enabled.
  uint32_t on = 1;
  if (reg.openKeyReadOnly("Editors")) reg.readInteger("History", on);
  return on != 0;
}

TCompoundEdit* createCEditor(QWidget* owner, int type, const TCString& name, bool withHistory) {
  TCompoundEdit* e = nullptr;
  switch (type) {
    case xvtNone:
    case xvtUndef:
      // Callers must expect null here, and the common steps below are skipped because they need an
      // editor.
      return nullptr;
    case xvtBool: e = new TCBoolBox(owner); break;
    case xvtInt: e = new TCNumberEdit(owner); break;
    case xvtDate: e = pickerEditor(owner, TUXDateTimePicker::dtkDate); break;
    case xvtTime: e = pickerEditor(owner, TUXDateTimePicker::dtkTime); break;
    case xvtDateTime: e = new TUXDatetimeEditor(owner); break;
    case xvtBin: e = new TCFileNameEdit(owner); break;
    case xvtObj: e = new TCOIDEdit(owner); break;
    // Single choice for an enumeration, check boxes for the other two; xvtSet and xvtFlags differ
    // only in the convert setting.
    case xvtEnum: e = flagsEditor(owner, TCCheckListTypes::clsSingleSelection, false); break;
    case xvtSet: e = flagsEditor(owner, TCCheckListTypes::clsCheckboxes, true); break;
    case xvtFlags: e = flagsEditor(owner, TCCheckListTypes::clsCheckboxes, false); break;
    case xvtPassw:
      e = new TCompoundEdit(owner);
      e->setEchoMode(QLineEdit::Password);
      break;
    default: e = textEditor(owner, name, withHistory); break;
  }
  e->hide();
  // Flag boxes receive their name through their own SetName, the others as a plain object name.
  if (auto* flags = qobject_cast<TCDescriptedFlagsBox*>(e))
    flags->SetName(qs(name));
  else
    e->setObjectName(qs(name));
  // A running maximum over the whole program, taken from the height at creation; it never shrinks
  // and is 0 before the first editor.
  tallest = std::max(tallest, e->height());
  return e;
}

int tallestEditorHeight() { return tallest; }
