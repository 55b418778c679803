/*
 * Pairs a check box with one typed editor and ties both to the bits in flag_. makeEditor replaces
 * the editor whenever the type changes, and enableEdit keeps its usability in step with the box.
 * The set and get methods switch on type_ to reach the concrete editor through the as... casts,
 * and the getters also fold the box's state into the caller's mask. The cc... functions at the end
 * apply a mask to the controls under a parent widget.
 */
#include "ctxviewer/components/CheckControl.h"

#include <QCheckBox>
#include <cstring>

#include "ctxviewer/components/EditorFactory.h"
#include "ctxviewer/components/TCFileNameEdit.h"
#include "ctxviewer/components/TCFlagsBox.h"
#include "ctxviewer/components/TCNumberEdit.h"
#include "ctxviewer/components/TCompoundHistoryEdit.h"
#include "ctxviewer/components/UXDateTimePicker.h"
#include "ctxviewer/components/UXDatetimeEditor.h"
#include "ctxviewer/framework/qtext.h"

TCCheckControl::TCCheckControl(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::NoFrame);
  check_ = new QCheckBox(this);
  check_->setObjectName("CheckBox");
  connect(check_, &QCheckBox::clicked, this, [this] { checkedClick(); });
  makeEditor(xvtStr, TCString());
  resize(200, 21);
  SetChecked(false);
}

// The old editor is deleted, so pointers from editor() or the as... casts do not survive a type
// change, nor does the text entered. The new one arrives hidden from the factory and is placed
// before it is shown.
void TCCheckControl::makeEditor(int type, const TCString& name) {
  delete editor_;
  editor_ = createCEditor(this, type, name);
  type_ = type;
  placeParts();
  editor_->show();
  enableEdit(GetChecked());
}

void TCCheckControl::placeParts() {
  check_->setGeometry(0, 0, labelWidth_, height());
  if (editor_) editor_->setGeometry(labelWidth_, 0, std::max(10, width() - labelWidth_), height());
}

void TCCheckControl::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  placeParts();
}

QString TCCheckControl::caption() const { return check_->text(); }

void TCCheckControl::setCaption(const QString& text) {
  check_->setText(text);
  setLabelWidth(check_->fontMetrics().horizontalAdvance(text) + 21);
}

void TCCheckControl::setLabelWidth(int w) {
  labelWidth_ = w;
  placeParts();
}

void TCCheckControl::SetType(int type) {
  // Setting the current type again keeps the editor and its contents; xvtNone is refused because
  // the factory makes no editor for it.
  if (type == type_ || type == xvtNone) return;
  makeEditor(type, TCString("ed_") + u8(objectName()));
}

void TCCheckControl::Loaded() {
  // The history key is built from the object name, so this must run after the name is set; the
  // constructor's editor was made with an empty name and has no history yet.
  if (auto* text = asTextEdit(); text && type_ == xvtStr)
    text->setRegParams(TCString(kEditorsHistoryKey), u8(objectName()) + "_ed", true);
}

void TCCheckControl::SetReadOnly(bool on) {
  readOnly_ = on;
  enableEdit(GetChecked());
}

void TCCheckControl::SetChecked(bool on) {
  // QCheckBox emits clicked for user clicks but not for setChecked, so the editor is updated by
  // hand and OnChkClick does not run.
  check_->setChecked(on);
  enableEdit(on);
}

bool TCCheckControl::GetChecked() const { return check_->isChecked(); }

void TCCheckControl::enableEdit(bool on) {
  if (!editor_) return;
  // The colour follows the box alone: a read-only editor beside a checked box is disabled but
  // keeps the normal background.
  editor_->setColor(on ? palette().color(QPalette::Base) : palette().color(QPalette::Button));
  editor_->enable(on && !readOnly_);
}

void TCCheckControl::checkedClick() {
  enableEdit(GetChecked());
  if (OnChkClick) OnChkClick(this);
}

void TCCheckControl::enable(bool on) {
  check_->setEnabled(on);
  if (!on) enableEdit(false);
}

void TCCheckControl::getChecked(uint32_t& mask) const {
  if (GetChecked())
    mask |= static_cast<uint32_t>(flag_);
  else
    mask &= ~static_cast<uint32_t>(flag_);
}

void TCCheckControl::setChecked(uint32_t mask) {
  // Every bit of the flag must be present: flag 6 with mask 2 leaves the box unchecked, with mask
  // 7 it is checked. A flag of 0 passes for any mask.
  const bool on = (mask & static_cast<uint32_t>(flag_)) == static_cast<uint32_t>(flag_);
  check_->setChecked(on);
  enableEdit(on);
}

bool TCCheckControl::setTextValue(const TCString& text) { return editor_ && editor_->setTextValue(text); }

TCString TCCheckControl::getTextValue() const { return editor_ ? editor_->getTextValue() : TCString(); }

// Loads the value and adopts the flag but leaves the box as it is; the state comes from SetChecked
// or setChecked. A type without a numeric form returns false and keeps the old flag.
bool TCCheckControl::setNumValue(uint64_t number, int flag) {
  switch (type_) {
    case xvtStr: {
      // The largest 64-bit number has 20 digits, so 24 bytes hold it with the terminator.
      char buf[24];
      snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(number));
      asTextEdit()->setText(buf);
      break;
    }
    case xvtBool: asBoolEdit()->SetChecked(number != 0 ? 1 : 0); break;
    case xvtInt: asNumberEdit()->SetValue(number); break;
    case xvtDate:
    case xvtTime: asUXDateTimePicker()->SetUXDateTime(static_cast<time_t>(number)); break;
    case xvtDateTime: asUXDatetimeEdit()->SetDateAndTime(static_cast<time_t>(number)); break;
    case xvtEnum:
    case xvtSet: asFlagsBox()->SetChecked(number); break;
    default: return false;
  }
  flag_ = flag;
  return true;
}

bool TCCheckControl::setStrValue(const TCString& text, int flag) {
  setTextValue(text);
  flag_ = flag;
  return true;
}

bool TCCheckControl::getNumValue(uint64_t& value, uint32_t& mask) {
  // An unchecked box clears its bits, yields 0 and counts as success, since the option is simply
  // absent.
  if (!GetChecked()) {
    mask &= ~static_cast<uint32_t>(flag_);
    value = 0;
    return true;
  }
  // A disabled control succeeds without touching value or mask, so the caller's earlier contents
  // stand and should be initialised.
  if (!isEnabled() || !check_->isEnabled()) return true;
  mask |= static_cast<uint32_t>(flag_);
  switch (type_) {
    case xvtBool: value = asBoolEdit()->GetChecked() & 0xFFFFFFFFu; break;
    case xvtInt: value = asNumberEdit()->GetValue(); break;
    case xvtDate:
    case xvtTime: value = static_cast<uint64_t>(asUXDateTimePicker()->GetUXDateTime()); break;
    case xvtDateTime: value = static_cast<uint64_t>(asUXDatetimeEdit()->GetDateAndTime()); break;
    case xvtEnum:
    case xvtSet: value = asFlagsBox()->GetChecked() & 0xFFFFFFFFu; break;
    default: return false;
  }
  // The value is already stored at this point; false tells the caller that a required editor is
  // empty, after the user has been told.
  return isFilled(true);
}

bool TCCheckControl::getStrValue(char* buffer, int size, uint32_t& mask) {
  if (!GetChecked()) {
    mask &= ~static_cast<uint32_t>(flag_);
    if (size > 0) buffer[0] = 0;
    return true;
  }
  if (!isEnabled() || !check_->isEnabled()) return true;
  mask |= static_cast<uint32_t>(flag_);
  const TCString text = getTextValue();
  if (size > 0) {
    // One byte is kept for the terminator: size 4 and the text abcdef store abc and a zero.
    // Truncation is not reported.
    const size_t n = std::min<size_t>(text.length(), static_cast<size_t>(size - 1));
    memcpy(buffer, text.c_str(), n);
    buffer[n] = 0;
  }
  return isFilled(true);
}

bool TCCheckControl::isFilled(bool showMessage, const char* caption) const {
  // Only a required, checked and not hidden control can fail the test.
  if (!mustBeFilled_ || !GetChecked() || isHidden() || !editor_) return true;
  // Held in a local because constData points into it during the call below.
  const QByteArray own = check_->text().toUtf8();
  return editor_->isFilled(showMessage, caption ? caption : own.constData());
}

// Each cast gives null when the current editor is of another class, so check type() or the result
// before use.
TCNumberEdit* TCCheckControl::asNumberEdit() const { return qobject_cast<TCNumberEdit*>(editor_); }
TCBoolBox* TCCheckControl::asBoolEdit() const { return qobject_cast<TCBoolBox*>(editor_); }
TCFileNameEdit* TCCheckControl::asFileNameEdit() const { return qobject_cast<TCFileNameEdit*>(editor_); }
TUXDatetimeEditor* TCCheckControl::asUXDatetimeEdit() const { return qobject_cast<TUXDatetimeEditor*>(editor_); }
TCompoundHistoryEdit* TCCheckControl::asTextEdit() const { return qobject_cast<TCompoundHistoryEdit*>(editor_); }
TCFlagsBox* TCCheckControl::asFlagsBox() const { return qobject_cast<TCFlagsBox*>(editor_); }
TUXDateTimePicker* TCCheckControl::asUXDateTimePicker() const { return qobject_cast<TUXDateTimePicker*>(editor_); }

void ccGrayControls(QWidget* parent, uint32_t mask, bool recurse) {
  for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // A check control takes the mask itself and is not searched further; recursion enters only
    // other widgets.
    if (auto* cc = qobject_cast<TCCheckControl*>(child))
      cc->Gray(mask);
    else if (recurse)
      ccGrayControls(child, mask, true);
  }
}

void ccGetChecked(QWidget* parent, uint32_t& mask) {
  for (auto* cc : parent->findChildren<TCCheckControl*>(Qt::FindDirectChildrenOnly)) cc->getChecked(mask);
}

void ccSetChecked(QWidget* parent, uint32_t mask) {
  for (auto* cc : parent->findChildren<TCCheckControl*>(Qt::FindDirectChildrenOnly)) cc->setChecked(mask);
}
