/*
 * Runs a line edit with a pop-up list of earlier entries and moves that list to and from the
 * store. The list widget holds the entries in memory, while pending_ follows the text through
 * changed(). Gaining the focus loads the list; losing it, or destroying the editor, merges
 * pending_ into the list and saves. Keys arrive at the editor, which offers them to the list and
 * handles those the list does not use up. A pick travels back through doOK and getLBItem into the
 * text.
 */
#include "ctxviewer/components/TCompoundHistoryEdit.h"

#include <QKeyEvent>
#include <QLocale>
#include <QToolButton>

#include "ctxviewer/components/HistoryStore.h"
#include "ctxviewer/framework/qtext.h"

namespace {
bool isCtrlD(const QKeyEvent* e) { return e->key() == Qt::Key_D && (e->modifiers() & Qt::ControlModifier); }
bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }
// A typed character that goes into the search text.
bool isSearchChar(const QKeyEvent* e) {
  if (e->text().isEmpty() || (e->modifiers() & Qt::ControlModifier)) return false;
  // Keys such as Backspace, Escape and Delete can carry a control character as their text, so
  // having a text is not enough.
  ushort c = e->text()[0].unicode();
  return c >= 0x20 && c != 0x7F;
}
}  // namespace

TCPopupListBox::TCPopupListBox(QWidget* owner) : QListWidget(owner) {
  // A top-level list that never takes the focus: keys stay with the editor.
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  hide();
}

void TCPopupListBox::CalcHeight() {
  // At least two rows are shown and at most rows_: with rows_ at 3, one entry gives 2 rows and ten
  // entries give 3.
  int rows = std::max(2, std::min(rows_, count()));
  resize(width(), (fontMetrics().boundingRect(QString::fromUtf8("Йу")).height() + 6) * rows);
}

void TCPopupListBox::ShowList(const QPoint& screenPoint) {
  CalcHeight();
  move(screenPoint);
  show();
  // Each opening starts a new search.
  search_.clear();
}

void TCPopupListBox::HideList() { hide(); }

void TCPopupListBox::hideEvent(QHideEvent* e) { QListWidget::hideEvent(e); }

int TCPopupListBox::SelectNextItem(int key, Qt::KeyboardModifiers mods, bool& handled) {
  handled = false;
  if (count() == 0) return -1;
  // A closed list steps only with Ctrl held; otherwise Up and Down return the current row and
  // leave handled false.
  const bool stepping = GetDroppedDown() || (mods & Qt::ControlModifier);
  int row = currentRow();
  if (key == Qt::Key_Escape) {
    if (GetDroppedDown()) {
      doCancel();
      handled = true;
    }
  } else if (key == Qt::Key_Up) {
    if (stepping) {
      // Both directions wrap. With three entries, Up from row 0 or from no selection goes to row
      // 2, and Down from row 2 goes to row 0.
      row = row <= 0 ? count() - 1 : row - 1;
      handled = true;
    }
  } else if (key == Qt::Key_Down) {
    if (stepping) {
      row = row < 0 || row >= count() - 1 ? 0 : row + 1;
      handled = true;
    }
  } else {
    // Other keys leave before setCurrentRow, so they do not disturb the selection.
    return -1;
  }
  setCurrentRow(row);
  return row;
}

bool TCPopupListBox::processKeyMessage(QKeyEvent* e) {
  if (!GetDroppedDown()) return false;
  if (isEnter(e->key())) {
    doOK();
    return true;
  }
  if (e->key() == Qt::Key_Escape) {
    doCancel();
    return true;
  }
  if (isCtrlD(e)) {
    clear();
    return false;
  }
  bool handled = false;
  SelectNextItem(e->key(), e->modifiers(), handled);
  return handled;
}

// The first match wins; without a match the selection stays where it was.
void TCPopupListBox::SelectItemBySubString(const QString& lowerText) {
  QLocale locale;
  for (int i = 0; i < count(); ++i)
    if (locale.toLower(item(i)->text()).startsWith(lowerText)) {
      setCurrentRow(i);
      return;
    }
}

void TCPopupListBox::keyPressEvent(QKeyEvent* e) {
  if (!processKeyMessage(e)) QListWidget::keyPressEvent(e);
}

void TCPopupListBox::mouseReleaseEvent(QMouseEvent* e) {
  QListWidget::mouseReleaseEvent(e);
  // A release below the last entry hits no item and leaves the list open.
  if (QListWidgetItem* it = itemAt(e->position().toPoint())) {
    setCurrentItem(it);
    doOK();
  }
}

TCComboEditListBox::TCComboEditListBox(TCompoundHistoryEdit* editor) : TCPopupListBox(editor), editor_(editor) {}

void TCComboEditListBox::doOK() { editor_->getLBItem(); }

bool TCComboEditListBox::processKeyMessage(QKeyEvent* e) {
  if (!GetDroppedDown()) return false;
  // Tested before the base class sees the key, because clearing must go through the editor, which
  // respects read-only and also updates the store.
  if (isCtrlD(e)) {
    editor_->clearByUser();
    return true;
  }
  auto echo = [this] {
    // An editable editor shows the typed text itself; a read-only one cannot, so the search text
    // is displayed in it.
    if (!editor_->isReadOnly()) return;
    editor_->setText(search_);
    editor_->setCursorPosition(static_cast<int>(search_.size()));
  };
  if (e->key() == Qt::Key_Backspace) {
    if (!search_.isEmpty()) {
      search_.chop(1);
      echo();
    }
    // Used up even when the search text is already empty, so the edit does not receive Backspace
    // while the list is open.
    return true;
  }
  if (isSearchChar(e)) {
    search_ += e->text();
    SelectItemBySubString(QLocale().toLower(search_));
    echo();
  }
  // A typed character is not used up by the base class, so an editable editor goes on to insert
  // it.
  return TCPopupListBox::processKeyMessage(e);
}

TCompoundHistoryEdit::TCompoundHistoryEdit(QWidget* parent)
    : TCompoundEdit(parent), regInfo_(new TRegistryInfo(this)) {
  button_ = addInnerButton(16);
  connect(button_, &QToolButton::clicked, this, [this] {
    // noDrop_ is read at the click, so a later change of the property takes effect at once.
    if (!noDrop_) BtnClick();
  });
  list_ = new TCComboEditListBox(this);
  connect(this, &QLineEdit::textChanged, this, [this] { changed(); });
}

TCompoundHistoryEdit::~TCompoundHistoryEdit() {
  // The last value reaches the stored list, without the current-text value.
  saveValue_ = false;
  // In a destructor this virtual call resolves to this class's version, even if a derived class
  // overrides it. The list and regInfo_ are child objects and still exist at this point.
  pending_ = getUCTextValue();
  destroying_ = true;
  AddHistory();
}

QStringList TCompoundHistoryEdit::items() const {
  QStringList l;
  for (int i = 0; i < list_->count(); ++i) l << list_->item(i)->text();
  return l;
}

void TCompoundHistoryEdit::setItems(const QStringList& items) {
  list_->clear();
  list_->addItems(items);
}

void TCompoundHistoryEdit::SetSaveHistory(bool on) {
  // The button follows a change of the setting only, so repeating the same value keeps a
  // visibility set by hand.
  if (on != saveHistory_) SetButtonVisible(on);
  saveHistory_ = on;
  if (on) history::fillDefaults(*regInfo_, this);
}

void TCompoundHistoryEdit::SetMaxHistCount(int n) {
  if (n == maxHist_) return;
  maxHist_ = n;
  QStringList l = items();
  history::trim(l, n);
  setItems(l);
}

bool TCompoundHistoryEdit::GetButtonVisible() const { return !button_->isHidden(); }

void TCompoundHistoryEdit::SetButtonVisible(bool on) {
  button_->setVisible(on);
  SetEditRect();
}

void TCompoundHistoryEdit::SetTextAsHint(bool on) {
  textAsHint_ = on;
  if (on && !getUCTextValue().isEmpty()) setToolTip(getUCTextValue());
}

void TCompoundHistoryEdit::AddHistoryStr(const TCString& text) {
  if (GetDroppedDown()) return;
  pending_ = qs(text);
  AddHistory();
}

void TCompoundHistoryEdit::AddHistory() {
  if (maxHist_ == 0 || pending_.isEmpty() || !parentWidget()) return;
  QStringList l = items();
  history::addEntry(l, pending_, maxHist_);
  // An unchanged list is neither refilled, which would lose the selection, nor written again.
  if (l == items()) return;
  setItems(l);
  modified_ = true;
  Save();
}

bool TCompoundHistoryEdit::Save() {
  if (!saveHistory_ || !modified_) return true;
  modified_ = false;
  if (regInfo_->Key().isEmpty() || regInfo_->ValueName().isEmpty()) return false;
  return history::save(*regInfo_, items(), saveValue_, pending_);
}

bool TCompoundHistoryEdit::Load() {
  if (!saveHistory_) return true;
  // A filled list is not read again unless loadOnFocus_ asks for it, so gaining the focus normally
  // costs one read.
  if (list_->count() > 0 && !loadOnFocus_) return true;
  if (regInfo_->Key().isEmpty() || regInfo_->ValueName().isEmpty()) return false;
  history::Stored s = history::load(*regInfo_, 32768);
  if (s.listRead) {
    history::trim(s.list, maxHist_);
    setItems(s.list);
  }
  if (saveValue_) setText(s.value);
  // A key that could not be opened counts as success, as there is nothing to read; an opened key
  // without a readable list is a failure.
  return s.listRead || !s.keyOpened;
}

void TCompoundHistoryEdit::ClearHistory() { list_->clear(); }

void TCompoundHistoryEdit::clearByUser() {
  if (isReadOnly()) return;
  ClearHistory();
  modified_ = true;
  Save();
}

void TCompoundHistoryEdit::SetNewValueName(const TCString& name) {
  if (!saveHistory_ || name == regInfo_->ValueName()) return;
  regInfo_->SetValueName(name);
  // The list must be emptied first, as Load returns early when it still holds entries and
  // loadOnFocus_ is off.
  ClearHistory();
  Load();
}

void TCompoundHistoryEdit::setRegParams(const TCString& key, const TCString& valueName, bool load) {
  // Comes first because Load does nothing while saving is off, and so that the key and name given
  // here replace any defaults.
  SetSaveHistory(true);
  regInfo_->SetKey(key);
  regInfo_->SetValueName(valueName);
  if (load) Load();
}

void TCompoundHistoryEdit::BtnClick() {
  if (GetDroppedDown()) {
    list_->HideList();
  } else {
    list_->resize(width(), list_->height());
    QString current = trimBlanks(text());
    int row = -1;
    for (int i = 0; i < list_->count() && row < 0; ++i)
      if (list_->item(i)->text().compare(current, Qt::CaseInsensitive) == 0) row = i;
    // Row -1 clears the selection when no entry equals the text, ignoring case.
    list_->setCurrentRow(row);
    list_->ShowList(mapToGlobal(QPoint(0, height())));
  }
  setFocus();
}

void TCompoundHistoryEdit::SetDroppedDown(bool on) {
  if (on == GetDroppedDown() || noDrop_) return;
  if (on) BtnClick();
  else list_->HideList();
}

void TCompoundHistoryEdit::getLBItem() {
  getLBItemText(list_->currentRow());
  list_->HideList();
}

void TCompoundHistoryEdit::getLBItemText(int index) {
  // Also catches the -1 from SelectNextItem, which keyPressEvent passes on unchecked.
  if (index < 0 || index >= list_->count()) return;
  setUCTextValue(list_->item(index)->text());
  // The next typed character then replaces the whole entry.
  selectAll();
}

bool TCompoundHistoryEdit::usesBlankSymbol(QChar c) const {
  QString body = editMask();
  if (body.isEmpty()) return c == QChar(0);
  // The mask's last character is taken as its blank symbol: a mask ending in ";_" matches '_'.
  return body.back() == c;
}

QString TCompoundHistoryEdit::getUCTextValue() const {
  // A half-filled mask reads as empty and so stays out of the history. displayText is needed
  // because text() leaves the blanks out.
  if (isMasked() && usesBlankSymbol('_') && displayText().contains('_')) return QString();
  return trimBlanks(text());
}

bool TCompoundHistoryEdit::setUCTextValue(const QString& text) {
  setText(text);
  return true;
}

void TCompoundHistoryEdit::changed() {
  if (destroying_) return;
  if (!text().isEmpty() && text() == objectName()) {
    // This setText fires textChanged and re-enters changed(), which then brings pending_ up to
    // date.
    setText(QString());
    return;
  }
  pending_ = getUCTextValue();
  if (textAsHint_ && toolTip().isEmpty()) setToolTip(getUCTextValue());
}

void TCompoundHistoryEdit::focusInEvent(QFocusEvent* e) {
  Load();
  TCompoundEdit::focusInEvent(e);
  // A read-only editor can only be filled from the list, so the list opens at once.
  if (isReadOnly()) SetDroppedDown(true);
}

void TCompoundHistoryEdit::focusOutEvent(QFocusEvent* e) {
  // Runs before the base class, which may empty a masked entry that is not acceptable.
  AddHistory();
  TCompoundEdit::focusOutEvent(e);
  list_->HideList();
}

void TCompoundHistoryEdit::resizeEvent(QResizeEvent* e) {
  TCompoundEdit::resizeEvent(e);
  list_->resize(width(), list_->height());
}

void TCompoundHistoryEdit::keyPressEvent(QKeyEvent* e) {
  if (!GetDroppedDown()) {
    if (isEnter(e->key()) && parentWidget()) {
      // Enter moves to the next control of the parent, wrapping round.
      QList<QWidget*> controls = parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
      // Child windows such as dialogs are no targets for the focus. The order is that of the
      // parent's children: the last of three controls passes the focus to index (2 + 1) % 3 = 0.
      controls.removeIf([](QWidget* w) { return w->isWindow(); });
      if (controls.size() > 1) {
        int i = static_cast<int>(controls.indexOf(this));
        controls[(i + 1) % controls.size()]->setFocus();
        return;
      }
    }
    bool handled = false;
    int index = list_->SelectNextItem(e->key(), e->modifiers(), handled);
    // With the list closed, Ctrl+Up and Ctrl+Down thus put the neighbouring entry straight into
    // the edit.
    getLBItemText(index);
    if (!handled) TCompoundEdit::keyPressEvent(e);
    return;
  }
  if (list_->processKeyMessage(e)) return;
  if (!e->text().isEmpty() && !isEnter(e->key())) {
    if (isReadOnly()) return;
    TCompoundEdit::keyPressEvent(e);
    // The selection now follows the whole text, not just what was typed since the list opened.
    list_->SelectItemBySubString(QLocale().toLower(trimBlanks(text())));
    return;
  }
  if (isEnter(e->key())) return;
  TCompoundEdit::keyPressEvent(e);
}
