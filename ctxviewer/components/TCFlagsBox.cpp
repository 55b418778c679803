/*
 * Implements a drop-down check list and the edit that shows its checked items as text. The check
 * states in the list are the value; UpdateText derives the text from them, and parseText turns
 * text set from outside back into checks. Clicks, keys, SetChecked and parsing go through
 * checkItem, which guards disabled items and reports changes. The list window does not take the
 * focus, so the edit forwards its keys and closes it when it loses the focus itself. The flags
 * updating_ and typing_ keep the two directions from feeding each other.
 */
#include "ctxviewer/components/TCFlagsBox.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QToolButton>

#include "ctxviewer/framework/qtext.h"

namespace {
constexpr int kFlagsRole = Qt::UserRole;
constexpr int kSubItemsRole = Qt::UserRole + 1;
constexpr int kDataRole = Qt::UserRole + 2;

// Decimal, "$" hexadecimal or "0x" hexadecimal; 0 when the text does not parse.
uint64_t parseValue(QString t) {
  // A leading minus is read as signed and keeps its bits, so "-1" gives all 64 bits set.
  t = t.trimmed();
  bool ok = false;
  uint64_t v = 0;
  if (t.startsWith('$')) v = t.mid(1).toULongLong(&ok, 16);
  else if (t.startsWith("0x", Qt::CaseInsensitive)) v = t.mid(2).toULongLong(&ok, 16);
  else if (t.startsWith('-')) v = static_cast<uint64_t>(t.toLongLong(&ok, 10));
  else v = t.toULongLong(&ok, 10);
  return ok ? v : 0;
}
}  // namespace

// Pads to at least four digits: 5 gives "0x0005" and 0x12345 gives "0x12345". ItemByValue compares
// this text and not the number, so both sides of the comparison depend on this format.
QString fbxValueText(uint64_t value) {
  return "0x" + QString::number(value, 16).toUpper().rightJustified(4, '0');
}

int fbxGetItemFlags(const QTreeWidgetItem* item) { return item ? item->data(0, kFlagsRole).toInt() : 0; }

void fbxSetItemFlags(QTreeWidgetItem* item, int mask, bool set) {
  int f = fbxGetItemFlags(item);
  item->setData(0, kFlagsRole, set ? (f | mask) : (f & ~mask));
}

// The list grows with empty entries up to index, so an exclusion mask (index 1) can be set before
// the value. Entry 0 is also copied into column 1, the one that ValuesVisible shows.
void fbxSetSbItemValue(QTreeWidgetItem* item, int index, const QString& text) {
  QStringList sub = item->data(0, kSubItemsRole).toStringList();
  while (sub.size() <= index) sub << QString();
  sub[index] = text;
  item->setData(0, kSubItemsRole, sub);
  if (index == 0) item->setText(1, text);
}

void fbxSetSbItemValue(QTreeWidgetItem* item, int index, uint64_t value) {
  fbxSetSbItemValue(item, index, fbxValueText(value));
}

uint64_t fbxGetSbItemValue(const QTreeWidgetItem* item, int index) {
  if (!item) return 0;
  QStringList sub = item->data(0, kSubItemsRole).toStringList();
  return index < sub.size() ? parseValue(sub[index]) : 0;
}

TCCheckListView::TCCheckListView(TCFlagsBox* box) : QTreeWidget(box), box_(box) {
  setObjectName("FlagsBox");
  // A top-level list that never takes the focus: the box forwards its keys.
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setColumnCount(2);
  setHeaderHidden(true);
  setRootIsDecorated(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setMouseTracking(true);
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(0, QHeaderView::Stretch);
  setValuesVisible(false);
  hide();
}

uint64_t TCCheckListView::GetValueAt(int index) const { return GetItemValue(topLevelItem(index)); }
uint64_t TCCheckListView::GetItemExcludedAt(int index) const { return GetItemExcluded(topLevelItem(index)); }

void TCCheckListView::SetExcludedAt(int index, uint64_t mask) {
  if (QTreeWidgetItem* it = topLevelItem(index)) SetItemExcluded(it, mask);
}

QTreeWidgetItem* TCCheckListView::ItemByValue(uint64_t value) const {
  const QString text = fbxValueText(value);
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QStringList sub = topLevelItem(i)->data(0, kSubItemsRole).toStringList();
    if (!sub.isEmpty() && sub[0] == text) return topLevelItem(i);
  }
  return nullptr;
}

QTreeWidgetItem* TCCheckListView::ItemByCaption(const QString& caption) const {
  for (int i = 0; i < topLevelItemCount(); ++i)
    if (topLevelItem(i)->text(0).compare(caption, Qt::CaseInsensitive) == 0) return topLevelItem(i);
  return nullptr;
}

// A disabled item keeps its check state whatever path tries to change it.
void TCCheckListView::checkItem(QTreeWidgetItem* item, bool checked) {
  // The null test must come first, since isChecked reads the item. An item already in the wanted
  // state ends here too, so OnItemChecked hears only of real changes.
  if (!item || isChecked(item) == checked || !ItemEnabled(item)) return;
  item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
  if (box_->OnItemChecked) box_->OnItemChecked(box_, item, static_cast<uint32_t>(GetItemValue(item)));
}

void TCCheckListView::ClearChecked() {
  for (int i = 0; i < topLevelItemCount(); ++i) checkItem(topLevelItem(i), false);
}

// With checkboxes an item is checked when it shares a bit with value: 0x6 checks items 0x2 and 0x4
// and clears 0x1, and an item of value 0 is never checked this way. With a single selection the
// values must be equal; if no item has the value, the earlier check stays.
void TCCheckListView::SetChecked(uint64_t value) {
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* it = topLevelItem(i);
    if (type_ == TCCheckListTypes::clsSingleSelection) {
      if (GetItemValue(it) == value && !isChecked(it)) {
        ClearChecked();
        checkItem(it, true);
      }
    } else {
      checkItem(it, (GetItemValue(it) & value) != 0);
    }
  }
  box_->UpdateText();
}

// With a single selection the first checked item decides. The result 0 stands both for a checked
// item of value 0 and for nothing checked.
uint64_t TCCheckListView::GetChecked() const {
  uint64_t v = 0;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    const QTreeWidgetItem* it = topLevelItem(i);
    if (!isChecked(it)) continue;
    if (type_ == TCCheckListTypes::clsSingleSelection) return GetItemValue(it);
    v |= GetItemValue(it);
  }
  return v;
}

void TCCheckListView::paintEnabled(QTreeWidgetItem* item) {
  QBrush b = ItemEnabled(item) ? palette().brush(QPalette::Text)
                               : palette().brush(QPalette::Disabled, QPalette::Text);
  item->setForeground(0, b);
  item->setForeground(1, b);
}

void TCCheckListView::EnableItem(uint64_t value, bool enable) {
  if (QTreeWidgetItem* it = ItemByValue(value)) {
    fbxSetItemFlags(it, 1, !enable);
    paintEnabled(it);
  }
}

void TCCheckListView::EnableItems(uint64_t mask, bool enable) {
  if (type_ != TCCheckListTypes::clsCheckboxes) return;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* it = topLevelItem(i);
    if (!(GetItemValue(it) & mask)) continue;
    fbxSetItemFlags(it, 1, !enable);
    paintEnabled(it);
  }
}

// Items stay ordered by their values.
QTreeWidgetItem* TCCheckListView::AddItem(const QString& caption, bool enabled, uint64_t value) {
  // A value already listed is not doubled: its item gets the new caption and enabled flag and
  // keeps its check state.
  QTreeWidgetItem* it = ItemByValue(value);
  if (!it) {
    it = new QTreeWidgetItem;
    // The loop passes items whose value is not above the new one: adding 2 to a list of 1 and 4
    // stops at 4 and inserts at index 1.
    int at = 0;
    while (at < topLevelItemCount() && static_cast<int64_t>(GetValueAt(at) - value) <= 0) ++at;
    insertTopLevelItem(at, it);
    it->setCheckState(0, Qt::Unchecked);
  }
  it->setData(0, kFlagsRole, enabled ? 0 : 1);
  fbxSetSbItemValue(it, 0, value);
  it->setText(0, caption);
  paintEnabled(it);
  return it;
}

void TCCheckListView::AssignItems(const QStringList& lines) {
  clear();
  SetRowsVisible(static_cast<int>(lines.size()));
  for (const QString& line : lines) {
    QStringList f = line.split(',');
    if (f.size() < 2) continue;
    auto* it = new QTreeWidgetItem(this);
    it->setCheckState(0, Qt::Unchecked);
    it->setData(0, kFlagsRole, 0);
    it->setText(0, f[0].trimmed());
    fbxSetSbItemValue(it, 0, f[1].trimmed());
  }
}

// Unchecks the other items that lie wholly inside the mask of this one: 0x6 clears items 0x2, 0x4
// and 0x6, but not 0x3, whose bit 0x1 is outside. A mask of 0 excludes nothing.
void TCCheckListView::ExcludeOther(QTreeWidgetItem* item) {
  if (type_ != TCCheckListTypes::clsCheckboxes) return;
  uint64_t mask = GetItemExcluded(item);
  if (!mask) return;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* it = topLevelItem(i);
    if (it != item && (GetItemValue(it) & mask) == GetItemValue(it)) checkItem(it, false);
  }
}

void TCCheckListView::SetType(TCCheckListType type) {
  if (type == type_) return;
  ClearChecked();
  type_ = type;
}

void TCCheckListView::SetRowsVisible(int rows) {
  if (rows == rows_) return;
  rows_ = rows;
  CalcHeight();
}

void TCCheckListView::CalcHeight() {
  // At least three rows, even when there are fewer items: with rows_ at 8, five items give 5 rows
  // and one item gives 3.
  int rows = std::max(3, std::min(rows_, topLevelItemCount()));
  resize(width(), (fontMetrics().boundingRect(QString::fromUtf8("Йу")).height() + 6) * rows);
}

void TCCheckListView::setValuesVisible(bool on) {
  valuesVisible_ = on;
  setColumnHidden(1, !on);
  if (on) header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
}

void TCCheckListView::SetupView() {
  // The item count and the width of the box may have changed since the last drop, so the size is
  // worked out anew before the list is shown.
  CalcHeight();
  resize(std::max(1, box_->width() - 1), height());
  setValuesVisible(valuesVisible_);
}

void TCCheckListView::ShowList(const QPoint& screenPoint) {
  if (box_->OnListShow) box_->OnListShow(box_);
  if (type_ == TCCheckListTypes::clsSingleSelection && topLevelItemCount() > 0 && !currentItem()) {
    // With nothing checked GetChecked gives 0, so an item of value 0 is then taken as the
    // selection and checked.
    if (QTreeWidgetItem* it = ItemByValue(GetChecked())) {
      setCurrentItem(it);
      checkItem(it, true);
    } else if (topLevelItemCount() > 1) {
      setCurrentItem(topLevelItem(1));
    }
  }
  move(screenPoint);
  show();
  dropped_ = true;
}

void TCCheckListView::HideList() {
  hide();
  dropped_ = false;
  box_->UpdateText();
  if (box_->OnListHide) box_->OnListHide(box_);
}

void TCCheckListView::clickItem(QTreeWidgetItem* item) {
  if (type_ == TCCheckListTypes::clsSingleSelection) {
    if (!item || fbxGetItemFlags(item) != 0) return;
    // The clear comes first because checkItem does not uncheck the other items.
    ClearChecked();
    checkItem(item, true);
    if (box_->hideListOnSelect()) {
      HideList();
      return;
    }
  } else if (item && fbxGetItemFlags(item) == 0) {
    checkItem(item, !isChecked(item));
    // Exclusion works only when an item becomes checked; unchecking it brings nothing back.
    if (isChecked(item)) ExcludeOther(item);
  }
  box_->UpdateText();
}

// The base handler is not called: a press anywhere on a row, not just on its check mark, goes
// through clickItem.
void TCCheckListView::mousePressEvent(QMouseEvent* e) {
  if (!rect().contains(e->position().toPoint())) {
    HideList();
    return;
  }
  QTreeWidgetItem* it = itemAt(e->position().toPoint());
  if (it) setCurrentItem(it);
  clickItem(it);
}

void TCCheckListView::mouseMoveEvent(QMouseEvent* e) {
  if (QTreeWidgetItem* it = itemAt(e->position().toPoint())) box_->setToolTip(it->text(0));
  QTreeWidget::mouseMoveEvent(e);
}

void TCCheckListView::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Space: clickItem(currentItem()); break;
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter: HideList(); break;
    default: QTreeWidget::keyPressEvent(e);
  }
}

TCFlagsBox::TCFlagsBox(QWidget* parent) : TCompoundEdit(parent) {
  list_ = new TCCheckListView(this);
  setReadOnly(true);
  button_ = addInnerButton(18);
  connect(button_, &QToolButton::clicked, this, &TCFlagsBox::BtnClick);
  resize(130, height());
  colorFocus_ = palette().color(QPalette::Base);
  colorNoFocus_ = palette().color(QPalette::Button);
  setColor(colorNoFocus_);
  // Text written by UpdateText already matches the checks (updating_), and a half-typed name must
  // not be parsed yet (typing_), so user input waits for editingFinished. Qt sends textEdited
  // before textChanged, so typing_ is set in time.
  connect(this, &QLineEdit::textChanged, this, [this] {
    setToolTip(text());
    if (updating_ || typing_) return;
    parseText();
  });
  connect(this, &QLineEdit::textEdited, this, [this] { typing_ = true; });
  connect(this, &QLineEdit::editingFinished, this, [this] {
    if (!typing_) return;
    typing_ = false;
    parseText();
  });
}

QStringList TCFlagsBox::itemCaptions() const {
  QStringList l;
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    l << list_->topLevelItem(i)->text(0) + "," + list_->topLevelItem(i)->text(1);
  return l;
}

QTreeWidgetItem* TCFlagsBox::AddItem(const QString& caption, uint64_t value, bool enabled) {
  return list_->AddItem(caption, enabled, value);
}

QTreeWidgetItem* TCFlagsBox::AddItem(const QString& caption, int checked, uint64_t value, qintptr data) {
  QTreeWidgetItem* it = list_->AddItem(caption, true, value);
  it->setData(0, kDataRole, QVariant::fromValue<qlonglong>(data));
  list_->checkItem(it, checked != 0);
  UpdateText();
  return it;
}

void TCFlagsBox::SetDisabledItems(quint64 mask) {
  if (mask == disabled_ || listType() == TCCheckListTypes::clsSingleSelection) return;
  disabled_ = mask;
  // The order of the two calls decides about items with several bits: with mask 0x1, item 0x3 is
  // disabled here and enabled again below through bit 0x2. An item thus ends up disabled when its
  // non-zero value lies wholly within the mask.
  list_->EnableItems(mask, false);
  list_->EnableItems(~mask, true);
}

void TCFlagsBox::Clear() { list_->clear(); }

QString TCFlagsBox::GetCheckedText() const {
  QString t = "[";
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* it = list_->topLevelItem(i);
    if (list_->isChecked(it) && !it->text(0).isEmpty()) t += it->text(0) + ",";
  }
  // The trailing comma turns into the bracket: "[A,B," becomes "[A,B]". With nothing checked the
  // text is "[]".
  if (t.endsWith(',')) t.back() = ']';
  else t += ']';
  return t;
}

void TCFlagsBox::UpdateText() {
  QString t = GetCheckedText();
  updating_ = true;
  // An equal text is left alone, so the modified mark is set only for a real change.
  if (text() != t) {
    setText(t);
    setModified(true);
  }
  updating_ = false;
}

// A text of names ("[A, B]") checks the items it names; unknown names drop out.
void TCFlagsBox::parseText() {
  QString t = text().trimmed();
  // Empty text and "[]" leave the checks as they are.
  if (t == "[]" || t.isEmpty()) return;
  int open = static_cast<int>(t.indexOf('['));
  int from = open < 0 ? 0 : open + 1;
  int close = static_cast<int>(t.indexOf(']', from));
  // For "[A, B]" from is 1 and close is 5, which cuts out "A, B"; without a closing bracket the
  // text after from is taken, up to 10000 characters.
  QString part = t.mid(from, close < 0 ? 10000 : close - from).trimmed();
  list_->ClearChecked();
  for (const QString& name : part.split(','))
    list_->checkItem(list_->ItemByCaption(name.trimmed()), true);
  UpdateText();
}

void TCFlagsBox::BtnClick() {
  if (GetDroppedDown()) {
    list_->HideList();
  } else {
    list_->SetupView();
    list_->ShowList(mapToGlobal(QPoint(0, height())));
  }
  // Keys for the open list arrive through the edit, so the edit needs the focus after a click on
  // the button.
  setFocus();
}

void TCFlagsBox::SetDroppedDown(bool on) {
  if (on && !GetDroppedDown()) BtnClick();
  else if (!on && GetDroppedDown()) list_->HideList();
}

void TCFlagsBox::keyPressEvent(QKeyEvent* e) {
  if (GetDroppedDown()) {
    // The list gets a copy and this handler returns, so the edit does not act on the same key.
    QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->text());
    QCoreApplication::sendEvent(list_, &copy);
    return;
  }
  bool ctrlDown = e->key() == Qt::Key_Down && (e->modifiers() & Qt::ControlModifier);
  if (ctrlDown || (e->key() == Qt::Key_Space && isReadOnly())) {
    SetDroppedDown(true);
    return;
  }
  TCompoundEdit::keyPressEvent(e);
}

void TCFlagsBox::advanceSelection() {
  int n = list_->topLevelItemCount();
  if (n == 0) return;
  int next = 0;
  for (int i = 0; i < n; ++i)
    if (list_->isChecked(list_->topLevelItem(i))) {
      // Steps to the item after the first checked one, and from the last back to the first; with
      // none checked next stays 0.
      next = i + 1 < n ? i + 1 : 0;
      break;
    }
  list_->SetChecked(list_->GetValueAt(next));
}

void TCFlagsBox::mouseDoubleClickEvent(QMouseEvent*) {
  if (listType() == TCCheckListTypes::clsSingleSelection) advanceSelection();
}

void TCFlagsBox::focusInEvent(QFocusEvent* e) {
  TCompoundEdit::focusInEvent(e);
  setColor(colorFocus_);
  selectAll();
}

void TCFlagsBox::focusOutEvent(QFocusEvent* e) {
  TCompoundEdit::focusOutEvent(e);
  // The list stays on top and never had the focus itself, so it would remain open over other
  // windows.
  if (GetDroppedDown()) list_->HideList();
  setColor(colorNoFocus_);
}

TCBoolBox::TCBoolBox(QWidget* parent) : TCFlagsBox(parent) { init(); }

void TCBoolBox::init() {
  // A second call finds the items and returns, leaving the selection as it is.
  if (list()->topLevelItemCount() > 0) return;
  // Has to precede SetChecked: under checkboxes an item of value 0 would not become checked, and
  // the box would start with no answer shown.
  setListType(TCCheckListTypes::clsSingleSelection);
  AddItem(trText("Нет"), 0, true);
  AddItem(trText("Да"), 1, true);
  SetChecked(0);
}

bool TCBoolBox::setTextValue(const TCString& text) {
  // Lower case lets the "TRUE" and "FALSE" of getTextValue be read back. A word in neither table
  // returns false and leaves the selection alone.
  const QString t = QLocale().toLower(qs(text));
  static const char* yes[] = {"да", "yes", "true", "1", "так"};
  static const char* no[] = {"нет", "no", "false", "0", "ні"};
  for (const char* w : yes)
    if (t == QString::fromUtf8(w)) {
      SetChecked(1);
      return true;
    }
  for (const char* w : no)
    if (t == QString::fromUtf8(w)) {
      SetChecked(0);
      return true;
    }
  return false;
}

TCString TCBoolBox::getTextValue() const { return GetChecked() ? "TRUE" : "FALSE"; }
