/*
 * Shows an entry as rows of a caption label and an editor, and carries values both ways between
 * them. setEntryEx drives it: on a change of entry it can first write the edits back into the old
 * one, then the old widgets are deleted and new rows built. rows_ is the shared state that
 * lookups, layout, enabling and value transfer go through, with names unique within it. Values
 * pass through setEditorsValue and getEditorsValue, where the owner's hooks can step in. The box
 * holds plain pointers to entries and does not own them, so they must outlive their rows.
 */
#include "ctxviewer/components/CEditorsBox.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QScrollBar>

#include "core/descr/edit_list.h"
#include "ctxviewer/components/EditorFactory.h"
#include "ctxviewer/components/TCompoundHistoryEdit.h"
#include "ctxviewer/components/UXDateTimePicker.h"
#include "ctxviewer/framework/qtext.h"
#include "rtl/log.h"

QString entryCaption(const TCXEditsEntry* entry, bool markRequired) {
  return trText(entry->longName().c_str()) + (markRequired && !entry->canEmpty() ? "*" : "");
}

namespace {
constexpr int kScrollBarRoom = 17;

// setValues and getValues skip such sub-entries, although createEditorsInt passes them to
// addEditor like the others.
bool hasNoValue(const TCXEditsEntry* e) { return e->getValueType() == xvtNone; }
}  // namespace

TCEditorsBox::TCEditorsBox(QWidget* parent) : QScrollArea(parent) {
  auto* inner = new QWidget;
  inner->setObjectName("EditorsContent");
  setWidget(inner);
  setWidgetResizable(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TCEditorsBox::setEntryEx(TCXEditsEntry* entry, bool takeValues) {
  if (!entry) {
    if (takeValues) getValues();
    entry_ = nullptr;
    Clear();
  } else if (entry == entry_) {
    // The rows stay and are reloaded from the entry, so edits not yet written back are
    // overwritten; takeValues plays no part here.
    setValues();
  } else {
    // Must come before entry_ changes, because getValues writes into whatever entry_ points to.
    if (takeValues) getValues();
    entry_ = entry;
    createEditors();
  }
}

// Drops the rows without writing edits back. Neither this nor Clear dereferences the entry.
void TCEditorsBox::Reset() {
  entry_ = nullptr;
  Clear();
}

void TCEditorsBox::Clear() {
  rows_.clear();
  // Direct children only: deleting one also deletes its own children, so a recursive list would
  // hold pointers to widgets already gone.
  for (QWidget* w : content()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete w;
  fitContent();
}

void TCEditorsBox::createEditors() {
  widestCaption_ = 0;
  createEditorsInt();
  if (rows_.empty()) return;
  realignEditors();
}

void TCEditorsBox::createEditorsInt() {
  Clear();
  if (!entry_) return;
  // A set gets one editor for the whole entry even when it is not simple; getValues makes the same
  // choice.
  if (entry_->isSimple() || entry_->getValueType() == xvtSet) {
    addEditor(entry_, 0);
  } else {
    TCXEditsList* subs = entry_->subEntries();
    for (int i = 0; subs && i < subs->count(); ++i) addEditor(subs->at(i), 0);
  }
  fitContent();
}

// Appends one row, or returns null and leaves rows_ unchanged when a hook refuses, the name is
// taken or the factory gives no editor. A clientWidth of 300 gives w = 120: the label is 118 wide
// and the editor starts at 120 with a width of 178.
TCompoundEdit* TCEditorsBox::addEditor(TCXEditsEntry* entry, int clientWidth) {
  if (clientWidth == 0) clientWidth = viewport()->width() - kScrollBarRoom;
  int type = entry->getValueType();
  TCString name(entry->name());
  TCString caption(u8(entryCaption(entry, markRequired_)));
  TCString value(entry->getValue());
  const int w = clientWidth / 3 + 20;
  // QRect's bottom is top + height - 1, hence the + 1 before the gap of 5. A first editor at 2
  // with a height of 21 has its bottom at 22, so the next row starts at 28.
  const int top = rows_.empty() ? 2 : rows_.back().editor->geometry().bottom() + 1 + 5;
  // The hook may change type, name, caption and value, so the duplicate check and everything after
  // it work on the changed ones.
  if (OnBeforeCreateEditor && !OnBeforeCreateEditor(this, type, name, caption, value)) return nullptr;
  if (editorByName(name)) {
    // Editors are found by name: a second one of the same name would never be read.
    VY_HLogFmtText(0xFFFFFFFFu, "Повторное имя поля '%s': редактор не создан", name.c_str());
    return nullptr;
  }
  const bool history = type != xvtPassw && !(entry->getFlags() & xefLockPass);
  TCompoundEdit* editor = createCEditor(content(), type, name, history);
  if (!editor) return nullptr;
  editor->setGeometry(w, top, std::max(10, clientWidth - w - 2), editor->height());
  editor->show();
  // The row does not exist yet, so lookups by name cannot find the editor from inside this hook.
  // The label is made afterwards and shows a caption changed here.
  if (OnCreateEditor && !OnCreateEditor(this, editor, type, name, caption, value)) {
    delete editor;
    return nullptr;
  }
  editor->setModified(false);

  auto* label = new QLabel(qs(caption) + ":", content());
  label->setGeometry(2, top + 2, w - 2, label->sizeHint().height());
  label->setWordWrap(true);
  label->setBuddy(editor);
  label->setToolTip(qs(caption));
  editor->setToolTip(qs(caption));
  label->installEventFilter(this);
  label->show();
  // A wrapped caption can be taller than its editor. The editor is then moved down to end one
  // pixel above the label's bottom, since the next row is placed from the editor alone: a label
  // ending at 33 puts an editor 21 high at y = 12.
  if (editor->geometry().bottom() < label->geometry().bottom() - 1)
    editor->move(editor->x(), label->geometry().bottom() - 1 - editor->height() + 1);
  widestCaption_ = std::max(widestCaption_, label->width());
  if (type == xvtStr && !entry->getInputMask().empty()) editor->setEditMask(qs(entry->getInputMask()));
  rows_.push_back({name, editor, label, entry});
  applyEnabled(rows_.back());
  editor->setSelection(0, 0);

  if (auto* text = qobject_cast<TCompoundHistoryEdit*>(editor); text && type == xvtStr) {
    if (entry->getMaxLength() > 0) text->setMaxLength(entry->getMaxLength());
    text->SetTextAsHint(textAsHint_);
    text->setProperty("SaveValue", saveValues_);
    if (!HistoryPrefix.empty()) text->SetNewValueName(HistoryPrefix + "_" + text->regInfo()->ValueName());
  }
  if (auto* picker = qobject_cast<TUXDateTimePicker*>(editor)) {
    picker->SetAutoGrayed(true);
    picker->setTextValue(TCString());
    if (picker->height() < tallestEditorHeight()) picker->resize(picker->width(), 21);
    // Attached after the clearing above, so that does not reach it, and after the row was added,
    // because the handler finds the label through rows_.
    picker->OnGrayed = [this](QObject* p, bool grayed) { uxdtmpckrGrayed(static_cast<TUXDateTimePicker*>(p), grayed); };
  }
  setEditorsValue(editor, value);
  return editor;
}

// Read-only mode overrides the entry for the editor. With a disabled entry, normal mode disables
// the editor and leaves the label enabled; debug mode does the reverse, so the field can be edited
// while its caption still shows the entry's state.
void TCEditorsBox::applyEnabled(const Row& row) {
  const bool entryOn = row.entry->enabled();
  row.label->setEnabled(debugMode_ ? entryOn : true);
  const bool on = !readOnly_ && (debugMode_ || entryOn);
  row.editor->enable(on);
  row.editor->setColor(on ? palette().color(QPalette::Base) : palette().color(QPalette::Button));
}

void TCEditorsBox::SetReadOnly(bool on) {
  readOnly_ = on;
  for (const Row& r : rows_) applyEnabled(r);
}

void TCEditorsBox::realignEditors() {
  const int width = viewport()->width();
  for (const Row& r : rows_) {
    // Editors only ever move right here. With a label 118 wide, an editor at 120 goes to 122, and
    // in a viewport of 317 it becomes 193 wide.
    if (r.editor->x() < widestCaption_ + 4) r.editor->move(widestCaption_ + 4, r.editor->y());
    r.editor->resize(std::max(10, width - r.editor->x() - 2), r.editor->height());
  }
  fitContent();
}

// The content widget is not resizable by the scroll area, so its size must be set after each
// change of rows or width. Without rows the height is 5.
void TCEditorsBox::fitContent() {
  int bottom = 0;
  for (const Row& r : rows_) bottom = std::max(bottom, r.editor->geometry().bottom() + 1);
  content()->resize(viewport()->width(), bottom + 5);
}

void TCEditorsBox::resizeEvent(QResizeEvent* e) {
  QScrollArea::resizeEvent(e);
  realignEditors();
}

void TCEditorsBox::updateEditor(TCXEditsEntry* entry) {
  TCompoundEdit* editor = editorByName(TCString(entry->name()));
  // Another entry may carry the same name as a row; only the entry the row was built for may
  // change it.
  if (!editor || entryOfEditor(editor) != entry) return;
  const Row& r = rows_[indexOf(editor)];
  editor->setEditMask(entry->getValueType() == xvtStr ? qs(entry->getInputMask()) : QString());
  applyEnabled(r);
  r.label->setText(entryCaption(entry, markRequired_) + ":");
}

bool TCEditorsBox::setEditorsValue(TCompoundEdit* editor, const TCString& value) {
  TCString v = value;
  // True from the hook means it has set the editor itself; on false the editor receives v, with
  // any change the hook made.
  if (OnSetEditorValue && OnSetEditorValue(this, editor, v)) return true;
  return editor->setTextValue(v);
}

bool TCEditorsBox::getEditorsValue(TCompoundEdit* editor, TCString& value) {
  value = u8(trimBlanks(qs(editor->getTextValue())));
  return OnGetEditorValue ? OnGetEditorValue(this, editor, value) : true;
}

bool TCEditorsBox::setValue(const TCString& name, const TCString& value) {
  TCompoundEdit* e = editorByName(name);
  return e && setEditorsValue(e, value);
}

bool TCEditorsBox::getValue(const TCString& name, TCString& value) {
  TCompoundEdit* e = editorByName(name);
  if (!e) return false;
  // Turns an exception from the editor or the hook into a logged failure, so getValues can go on
  // with the other fields.
  try {
    return getEditorsValue(e, value);
  } catch (const std::exception&) {
    VY_HLogFmtText(0xFFFFFFFFu, "Ошибка получения значения поля '%s', listCount = %d, index = %d", name.c_str(),
                   GetEditorCount(), indexOf(e));
    return false;
  }
}

void TCEditorsBox::setValues() {
  if (!entry_) return;
  if (entry_->isSimple()) {
    setValue(TCString(entry_->name()), TCString(entry_->getValue()));
    return;
  }
  TCXEditsList* subs = entry_->subEntries();
  for (int i = 0; subs && i < subs->count(); ++i)
    if (!hasNoValue(subs->at(i))) setValue(TCString(subs->at(i)->name()), TCString(subs->at(i)->getValue()));
}

bool TCEditorsBox::getValues() {
  if (!entry_) return true;
  auto take = [this](TCXEditsEntry* e) {
    TCString v;
    if (!getValue(TCString(e->name()), v)) return false;
    e->setValue(v.str());
    return true;
  };
  if (entry_->isSimple() || entry_->getValueType() == xvtSet) return take(entry_);
  bool all = true;
  TCXEditsList* subs = entry_->subEntries();
  // take stands before && all, so a failed field does not stop the later ones from being written
  // back; the failure still shows in the result.
  for (int i = 0; subs && i < subs->count(); ++i)
    if (!hasNoValue(subs->at(i))) all = take(subs->at(i)) && all;
  return all;
}

TCompoundEdit* TCEditorsBox::GetControls(int i) const {
  return i >= 0 && i < GetEditorCount() ? rows_[i].editor : nullptr;
}

int TCEditorsBox::indexOf(const TCompoundEdit* editor) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].editor == editor) return static_cast<int>(i);
  return -1;
}

TCompoundEdit* TCEditorsBox::editorByName(const TCString& name) const {
  for (const Row& r : rows_)
    if (r.name.str() == name.str()) return r.editor;
  return nullptr;
}

TCXEditsEntry* TCEditorsBox::entryAt(int i) const { return i >= 0 && i < GetEditorCount() ? rows_[i].entry : nullptr; }

TCXEditsEntry* TCEditorsBox::entryOfEditor(const TCompoundEdit* editor) const { return entryAt(indexOf(editor)); }

TCompoundEdit* TCEditorsBox::editorOfEntry(const TCXEditsEntry* entry) const {
  for (const Row& r : rows_)
    if (r.entry == entry && r.name.str() == entry->name()) return r.editor;
  return nullptr;
}

QLabel* TCEditorsBox::labelOf(const TCompoundEdit* editor) const {
  int i = indexOf(editor);
  return i < 0 ? nullptr : rows_[i].label;
}

int TCEditorsBox::currentEditorIndex() const {
  QWidget* f = QApplication::focusWidget();
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].editor->isFocusHandle(f)) return static_cast<int>(i);
  return -1;
}

TCompoundEdit* TCEditorsBox::currentEditor() const { return GetControls(currentEditorIndex()); }

void TCEditorsBox::focusEditor(const TCString& name) {
  if (TCompoundEdit* e = editorByName(name)) e->setFocus();
}

void TCEditorsBox::focusNext(const TCompoundEdit* editor) {
  // indexOf gives -1 for an unknown editor, and -1 + 1 would focus the first row, hence the second
  // test. After the last row GetControls returns null.
  if (TCompoundEdit* e = GetControls(indexOf(editor) + 1); e && indexOf(editor) >= 0) e->setFocus();
}

// Reads the editors, not the entries, so edits not yet written back count. Text of blanks alone is
// taken as not filled.
TCompoundEdit* TCEditorsBox::haseNotFilled() const {
  for (const Row& r : rows_)
    if (!r.entry->canEmpty() && trimBlanks(qs(r.editor->getTextValue())).isEmpty()) return r.editor;
  return nullptr;
}

bool TCEditorsBox::isModified() const {
  for (const Row& r : rows_)
    if (r.editor->isModified()) return true;
  return false;
}

void TCEditorsBox::clearModified() {
  for (const Row& r : rows_) r.editor->setModified(false);
}

// Sets all rows alike, regardless of entry state and read-only mode, until applyEnabled next runs
// for a row.
void TCEditorsBox::enable(bool state) {
  for (const Row& r : rows_) {
    r.label->setEnabled(state);
    r.editor->enable(state);
    r.editor->setColor(state ? palette().color(QPalette::Base) : palette().color(QPalette::Button));
  }
}

void TCEditorsBox::hideDropped() {
  for (const Row& r : rows_) r.editor->hideDropped();
}

bool TCEditorsBox::haseDropped() const {
  for (const Row& r : rows_)
    if (r.editor->haseDropped()) return true;
  return false;
}

void TCEditorsBox::lblClick(QLabel* label) {
  auto* editor = qobject_cast<TCompoundEdit*>(label->buddy());
  if (!editor) return;
  // A date picker's caption works as a switch for its greyed state; other captions just pass the
  // focus to their editor.
  if (auto* picker = qobject_cast<TUXDateTimePicker*>(editor))
    picker->SetGrayed(!picker->grayed());
  else
    editor->setFocus();
}

void TCEditorsBox::uxdtmpckrGrayed(TUXDateTimePicker* picker, bool isGrayed) {
  if (QLabel* l = labelOf(picker)) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, isGrayed ? QColor(Qt::gray) : palette().color(QPalette::WindowText));
    l->setPalette(p);
  }
}

bool TCEditorsBox::eventFilter(QObject* watched, QEvent* e) {
  // The labels get here through the filter installed in addEditor. The click is not consumed but
  // goes on to the base class.
  if (e->type() == QEvent::MouseButtonRelease)
    if (auto* label = qobject_cast<QLabel*>(watched)) lblClick(label);
  return QScrollArea::eventFilter(watched, e);
}
