/*
 * Keeps an editable combo box's history and stores it in an ini file or the registry. The master
 * copy is history_; the combo's items are a display that loading refills from it. Typing updates
 * pending_, losing the focus merges that into history_ and saves, and gaining the focus loads
 * again, which is when new entries reach the drop-down. One process-wide ini file name chooses the
 * store: once it is set, the registry is no longer used.
 */
#include "ctxviewer/components/THistoryEdit.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>

#include "ctxviewer/components/HistoryStore.h"
#include "ctxviewer/components/TCompoundEdit.h"
#include "ctxviewer/framework/qtext.h"
#include "rtl/ini.h"

namespace {
TCString& iniName() {
  static TCString name;
  return name;
}
}  // namespace

void setHistoryIniFileName(const TCString& fileName) { iniName() = fileName; }
const TCString& historyIniFileName() { return iniName(); }

THistoryEdit::THistoryEdit(QWidget* parent) : QComboBox(parent), regInfo_(new TRegistryInfo(this)) {
  setEditable(true);
  // Enter must not add items by itself, as entries come in through history_.
  setInsertPolicy(QComboBox::NoInsert);
  connect(this, &QComboBox::editTextChanged, this, [this] { changed(); });
  // The edit's context menu offers emptying the history.
  lineEdit()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(lineEdit(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // Qt hands this menu to the caller, who has to delete it after use.
    QMenu* menu = lineEdit()->createStandardContextMenu();
    menu->addSeparator();
    menu->addAction(trText("Очистить историю"), this, &THistoryEdit::ClearPopupMenuClick);
    menu->exec(lineEdit()->mapToGlobal(at));
    delete menu;
  });
}

THistoryEdit::~THistoryEdit() {
  // The final save then writes the list without the current text.
  saveValue_ = false;
  AddHistory();
}

void THistoryEdit::SetHText(const QString& text) {
  setEditText(text);
  AddHistoryStr(u8(text));
}

void THistoryEdit::SetSaveHistory(bool on) {
  saveHistory_ = on;
  if (on) history::fillDefaults(*regInfo_, this);
}

// Entries go from the end of the drop-down; a negative n empties it.
void THistoryEdit::SetMaxHistCount(int n) {
  if (n == maxHist_) return;
  maxHist_ = n;
  while (count() > std::max(0, n)) removeItem(count() - 1);
}

void THistoryEdit::AddHistoryStr(const TCString& text) {
  pending_ = qs(text);
  AddHistory();
}

void THistoryEdit::AddHistory() {
  if (maxHist_ == 0 || pending_.isEmpty()) return;
  QStringList before = history_;
  history::addEntry(history_, pending_, maxHist_);
  // An unchanged history causes no write.
  if (history_ == before) return;
  modified_ = true;
  Save();
}

bool THistoryEdit::SaveEx(bool withValue) {
  if (!saveHistory_ || !modified_) return true;
  modified_ = false;
  if (!iniName().isEmpty()) {
    IniSave(withValue);
    return true;
  }
  if (regInfo_->Key().isEmpty() || regInfo_->ValueName().isEmpty()) return false;
  return history::save(*regInfo_, history_, saveValue_ && withValue, pending_);
}

bool THistoryEdit::LoadEx(bool withValue) {
  if (!saveHistory_) return true;
  if (regInfo_->Key().isEmpty() || regInfo_->ValueName().isEmpty()) return false;
  if (!iniName().isEmpty()) {
    IniLoad(withValue);
    return true;
  }
  history::Stored s = history::load(*regInfo_, 16384);
  // If no list was read, history_ stays and the drop-down is refilled from it.
  if (s.listRead) {
    history_ = s.list;
    history::trim(history_, maxHist_);
  }
  // Taken before clear(), which empties the edit along with the items.
  QString text = currentText();
  if (saveValue_ && withValue) text = s.value;
  clear();
  addItems(history_);
  // Putting the text back also restores pending_, which changed() emptied during clear().
  setEditText(text);
  return s.listRead || !s.keyOpened;
}

void THistoryEdit::IniSave(bool withValue) {
  TCMemIniFile ini;
  // The file is read before it is rewritten, so that the sections of other editors are carried
  // over.
  ini.load(iniName());
  const TCString section = regInfo_->ValueName();
  // Two entries are written as Count = 2, Item_0 and Item_1. Count is what limits reading, so
  // higher items left from a longer list are ignored.
  ini.writeInt(section, "Count", history_.size());
  for (int i = 0; i < history_.size(); ++i)
    ini.writeString(section, TCString("Item_") + TCString(i, 10), u8(history_[i]));
  if (saveValue_ && withValue) ini.writeString(section, "value", u8(currentText()));
  ini.save();
}

void THistoryEdit::IniLoad(bool withValue) {
  TCMemIniFile ini(iniName());
  const TCString section = regInfo_->ValueName();
  history_.clear();
  QString text = currentText();
  if (saveValue_ && withValue) text = qs(ini.readString(section, "value", ""));
  int n = ini.readInt(section, "Count", 0);
  for (int i = 0; i < n; ++i) {
    QString item = qs(ini.readString(section, TCString("Item_") + TCString(i, 10), ""));
    // Missing or empty items are skipped, so history_ can end up shorter than Count.
    if (!item.isEmpty()) history_ << item;
  }
  clear();
  addItems(history_);
  setEditText(text);
}

// Clears memory and drop-down but not the store, as modified_ is not set; the typed text is kept.
void THistoryEdit::ClearHistory() {
  history_.clear();
  QString text = currentText();
  clear();
  setEditText(text);
}

// Emptying the history also empties the stored list.
void THistoryEdit::ClearPopupMenuClick() {
  history_.clear();
  // Without this mark the save would be skipped and the stored list would survive.
  modified_ = true;
  Save();
}

void THistoryEdit::SetNewValueName(const TCString& name) {
  if (!saveHistory_ || name == regInfo_->ValueName()) return;
  regInfo_->SetValueName(name);
  // Clearing first keeps the old name's entries from staying on if nothing can be read under the
  // new one.
  ClearHistory();
  Load();
}

bool THistoryEdit::isFilled(bool showMessage, const char* fieldName) {
  return checkFilled(this, u8(currentText()), showMessage, fieldName);
}

void THistoryEdit::changed() {
  pending_ = currentText().trimmed();
  // Typing with the drop-down open closes it.
  if (view()->isVisible()) hidePopup();
}

void THistoryEdit::focusInEvent(QFocusEvent* e) {
  // Opening the combo's own drop-down also moves the focus; loading then would rebuild the items
  // while the user is choosing from them.
  if (e->reason() != Qt::PopupFocusReason) LoadEx(true);
  QComboBox::focusInEvent(e);
}

void THistoryEdit::focusOutEvent(QFocusEvent* e) {
  // For the same reason, opening the drop-down does not count as leaving the field, so a
  // half-typed text is not recorded.
  if (e->reason() != Qt::PopupFocusReason) AddHistory();
  QComboBox::focusOutEvent(e);
}
