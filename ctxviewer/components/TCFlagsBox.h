// A read-only edit showing checked items as "[A,B]" and a button that drops
// down a check list. The value is the OR of the checked items' values (a set
// of flags) or the value of the one checked item (a single selection).
// TCBoolBox is a flags box with the items "Нет" (0) and "Да" (1).
#pragma once

#include <cstdint>
#include <functional>

#include <QStringList>
#include <QTreeWidget>

#include "ctxviewer/components/TCompoundEdit.h"

class QToolButton;
class TCFlagsBox;

// Item parts: caption (column 0), sub-items (value "0x%04X", exclusion mask),
// a flag word (bit 0: disabled), the check state.
int fbxGetItemFlags(const QTreeWidgetItem* item);
void fbxSetItemFlags(QTreeWidgetItem* item, int mask, bool set);
void fbxSetSbItemValue(QTreeWidgetItem* item, int index, const QString& text);
void fbxSetSbItemValue(QTreeWidgetItem* item, int index, uint64_t value);
uint64_t fbxGetSbItemValue(const QTreeWidgetItem* item, int index);
QString fbxValueText(uint64_t value);

// Gives the enum a class with Q_OBJECT around it, which Q_ENUM needs; the ListType property of
// TCFlagsBox can then name the type.
class TCCheckListTypes : public QObject {
  Q_OBJECT
 public:
  enum TCCheckListType { clsCheckboxes = 0, clsSingleSelection = 1 };
  Q_ENUM(TCCheckListType)
};
using TCCheckListType = TCCheckListTypes::TCCheckListType;

// A borderless top-level window that belongs to its box. It holds the items and their check
// states, and so the value itself; it calls back into the box to refresh the text and to report
// changes, and gets its keys from the box's keyPressEvent.
class TCCheckListView : public QTreeWidget {
  Q_OBJECT
 public:
  explicit TCCheckListView(TCFlagsBox* box);
  uint64_t GetItemValue(const QTreeWidgetItem* item) const { return fbxGetSbItemValue(item, 0); }
  uint64_t GetValueAt(int index) const;
  // 0 when no mask was set, and ExcludeOther then does nothing.
  uint64_t GetItemExcluded(const QTreeWidgetItem* item) const { return fbxGetSbItemValue(item, 1); }
  uint64_t GetItemExcludedAt(int index) const;
  void SetItemExcluded(QTreeWidgetItem* item, uint64_t mask) { fbxSetSbItemValue(item, 1, mask); }
  void SetExcludedAt(int index, uint64_t mask);
  bool ItemEnabled(const QTreeWidgetItem* item) const { return !(fbxGetItemFlags(item) & 1); }
  QTreeWidgetItem* ItemByValue(uint64_t value) const;
  QTreeWidgetItem* ItemByCaption(const QString& caption) const;
  // Reads the item without a test, so it must not be null.
  bool isChecked(const QTreeWidgetItem* item) const { return item->checkState(0) == Qt::Checked; }
  void checkItem(QTreeWidgetItem* item, bool checked);
  void ClearChecked();
  // Refreshes the text of the box at the end. ClearChecked and checkItem do not, so follow them
  // with UpdateText when calling them directly.
  void SetChecked(uint64_t value);
  uint64_t GetChecked() const;
  void EnableItem(uint64_t value, bool enable);
  void EnableItems(uint64_t mask, bool enable);
  // Takes enabled before value, the reverse of TCFlagsBox::AddItem. A bool and an integer convert
  // into each other, so swapped arguments still compile.
  QTreeWidgetItem* AddItem(const QString& caption, bool enabled, uint64_t value);
  void AssignItems(const QStringList& lines);
  void ExcludeOther(QTreeWidgetItem* item);
  TCCheckListType listType() const { return type_; }
  void SetType(TCCheckListType type);
  int rowsVisible() const { return rows_; }
  void SetRowsVisible(int rows);
  void CalcHeight();
  void SetupView();
  bool valuesVisible() const { return valuesVisible_; }
  void setValuesVisible(bool on);
  void ShowList(const QPoint& screenPoint);
  void HideList();
  bool droppedDown() const { return dropped_; }
  QTreeWidgetItem* itemAtIndex(int i) const { return topLevelItem(i); }
  // A click (or the space key) on an item, as the user makes it.
  void clickItem(QTreeWidgetItem* item);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void paintEnabled(QTreeWidgetItem* item);
  TCFlagsBox* box_;
  TCCheckListType type_ = TCCheckListTypes::clsCheckboxes;
  int rows_ = 2;
  bool valuesVisible_ = false;
  // Changed only by ShowList and HideList; hiding the window in another way leaves it true.
  bool dropped_ = false;
};

// Calls about items and values are passed to list_; this class adds the text in both directions,
// the button, the colours with and without focus, and the forwarding of keys to the open list.
class TCFlagsBox : public TCompoundEdit {
  Q_OBJECT
  Q_PROPERTY(QColor ColorNoFocus MEMBER colorNoFocus_)
  Q_PROPERTY(QColor ColorFocus MEMBER colorFocus_)
  Q_PROPERTY(bool ValuesVisible READ valuesVisible WRITE setValuesVisible)
  Q_PROPERTY(int RowsVisible READ rowsVisible WRITE setRowsVisible)
  Q_PROPERTY(TCCheckListTypes::TCCheckListType ListType READ listType WRITE setListType)
  Q_PROPERTY(quint64 DisabledItems READ disabledItems WRITE SetDisabledItems)
  Q_PROPERTY(bool HideListOnSelect READ hideListOnSelect WRITE setHideListOnSelect)
  Q_PROPERTY(quint64 Checked READ GetChecked WRITE SetChecked)
  Q_PROPERTY(QStringList Items READ itemCaptions WRITE AssignItems)

 public:
  explicit TCFlagsBox(QWidget* parent = nullptr);

  TCCheckListView* list() const { return list_; }
  QToolButton* button() const { return button_; }
  bool valuesVisible() const { return list_->valuesVisible(); }
  void setValuesVisible(bool on) { list_->setValuesVisible(on); }
  int rowsVisible() const { return list_->rowsVisible(); }
  void setRowsVisible(int n) { list_->SetRowsVisible(n); }
  TCCheckListType listType() const { return list_->listType(); }
  void setListType(TCCheckListType t) { list_->SetType(t); }
  quint64 disabledItems() const { return disabled_; }
  void SetDisabledItems(quint64 mask);
  bool hideListOnSelect() const { return hideOnSelect_; }
  // Taken only under a single selection, so ListType has to be set first; under checkboxes the
  // result is false whatever is passed.
  void setHideListOnSelect(bool on) { hideOnSelect_ = on && listType() == TCCheckListTypes::clsSingleSelection; }
  QStringList itemCaptions() const;

  // Does not refresh the text; call UpdateText afterwards if the caption of a checked item may
  // have changed.
  QTreeWidgetItem* AddItem(const QString& caption, uint64_t value, bool enabled = true);
  // The form with a check state (non-zero checks the item) and item data.
  QTreeWidgetItem* AddItem(const QString& caption, int checked, uint64_t value, qintptr data);
  void SetChecked(quint64 value) { list_->SetChecked(value); }
  quint64 GetChecked() const { return list_->GetChecked(); }
  void EnableItem(uint64_t value, bool enable) { list_->EnableItem(value, enable); }
  void EnableItems(uint64_t mask, bool enable) { list_->EnableItems(mask, enable); }
  // Lines "caption,value" (comma text).
  void AssignItems(const QStringList& lines) { list_->AssignItems(lines); }
  void Clear();
  void SetDroppedDown(bool on);
  bool GetDroppedDown() const { return list_->droppedDown(); }
  void hideDropped() override { SetDroppedDown(false); }
  bool haseDropped() const override { return GetDroppedDown(); }
  bool isFocusHandle(const QWidget* w) const override { return w == this || w == list_; }
  void UpdateText();
  QString GetCheckedText() const;

  // Called once for each item whose state changes, also when code and not the user changes it.
  // Replacing a single selection reports the cleared item before the new one. flag holds the low
  // 32 bits of the item's value.
  std::function<void(QObject* sender, QTreeWidgetItem* item, uint32_t flag)> OnItemChecked;
  // Called before the list appears and before its current item is chosen, so a handler can still
  // change the items.
  std::function<void(QObject* sender)> OnListShow;
  // Called after the list is hidden and the text refreshed; GetDroppedDown already gives false.
  std::function<void(QObject* sender)> OnListHide;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  friend class TCCheckListView;
  void BtnClick();
  void parseText();
  void advanceSelection();
  TCCheckListView* list_;
  QToolButton* button_;
  QColor colorNoFocus_;
  QColor colorFocus_;
  // The last mask that SetDisabledItems applied. EnableItem and EnableItems do not update it, and
  // passing the same mask again returns early.
  quint64 disabled_ = 0;
  bool hideOnSelect_ = false;
  // True while UpdateText writes the text, so that the change is not parsed back into checks.
  bool updating_ = false;
  // True from the user's first edit until editingFinished, which then parses the text once.
  bool typing_ = false;
};

// A single selection over two items, so the value is 0 or 1. It accepts several words for each
// answer as text and gives back TRUE or FALSE.
class TCBoolBox : public TCFlagsBox {
  Q_OBJECT
 public:
  explicit TCBoolBox(QWidget* parent = nullptr);
  void init();
  bool setTextValue(const TCString& text) override;
  TCString getTextValue() const override;
};
