// A compound edit that remembers what the user entered: a drop-down button
// and a pop-up list of earlier entries, kept in the registry store.
#pragma once

#include <QListWidget>
#include <QPointer>

#include "ctxviewer/components/RegistryInfo.h"
#include "ctxviewer/components/TCompoundEdit.h"

class QToolButton;

// A pop-up list box: a top-level tool window placed at a screen point.
class TCPopupListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit TCPopupListBox(QWidget* owner);
  void ShowList(const QPoint& screenPoint);
  void HideList();
  void CalcHeight();
  int rowsVisible() const { return rows_; }
  // Only stored; the new height applies when the list is next opened.
  void SetRowsVisible(int rows) { rows_ = rows; }
  // The widget's visibility is the state itself, so there is no flag to keep in step.
  bool GetDroppedDown() const { return isVisible(); }
  // Keys while closed or open: the index to show (-1 none); handled when used up.
  int SelectNextItem(int key, Qt::KeyboardModifiers mods, bool& handled);
  // True means the key is used up and the caller must not handle it further; a closed list returns
  // false.
  virtual bool processKeyMessage(QKeyEvent* e);
  // Accepting and cancelling both just close the list here; a derived class adds what a pick
  // means.
  virtual void doOK() { HideList(); }
  virtual void doCancel() { HideList(); }
  // The caller must pass the text in lower case, since just the entries are converted.
  void SelectItemBySubString(const QString& lowerText);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  // What was typed since the list opened; the derived list fills it.
  QString search_;
  int rows_ = 3;
};

class TCompoundHistoryEdit;

// The list of one history editor: it searches as the user types and sends picks and clearing back
// to that editor.
class TCComboEditListBox : public TCPopupListBox {
  Q_OBJECT
 public:
  explicit TCComboEditListBox(TCompoundHistoryEdit* editor);
  bool processKeyMessage(QKeyEvent* e) override;
  void doOK() override;

 private:
  // Not owned: the editor is the parent and deletes this list.
  TCompoundHistoryEdit* editor_;
};

// Storing needs SaveHistory together with a key and a value name; with SaveHistory off, the
// history lives in memory alone.
class TCompoundHistoryEdit : public TCompoundEdit {
  Q_OBJECT
  Q_PROPERTY(int RowsVisible READ rowsVisible WRITE setRowsVisible)
  Q_PROPERTY(QStringList Items READ items WRITE setItems)
  Q_PROPERTY(int ItemIndex READ itemIndex WRITE setItemIndex)
  Q_PROPERTY(bool LoadOnFocus MEMBER loadOnFocus_)
  Q_PROPERTY(bool SaveHistory READ saveHistory WRITE SetSaveHistory)
  Q_PROPERTY(int MaxHistCount READ maxHistCount WRITE SetMaxHistCount)
  Q_PROPERTY(TRegistryInfo* RegInfo READ regInfo)
  Q_PROPERTY(bool SaveValue MEMBER saveValue_)
  Q_PROPERTY(bool ButtonVisible READ GetButtonVisible WRITE SetButtonVisible)
  Q_PROPERTY(bool NoDrop MEMBER noDrop_)
  Q_PROPERTY(bool TextAsHint READ textAsHint WRITE SetTextAsHint)

 public:
  explicit TCompoundHistoryEdit(QWidget* parent = nullptr);
  ~TCompoundHistoryEdit() override;

  int rowsVisible() const { return list_->rowsVisible(); }
  void setRowsVisible(int n) { list_->SetRowsVisible(n); }
  QStringList items() const;
  void setItems(const QStringList& items);
  int itemIndex() const { return list_->currentRow(); }
  void setItemIndex(int i) { list_->setCurrentRow(i); }
  bool saveHistory() const { return saveHistory_; }
  void SetSaveHistory(bool on);
  int maxHistCount() const { return maxHist_; }
  void SetMaxHistCount(int n);
  // Unlike SetMaxHistCount, this leaves the present entries alone; the limit applies from the next
  // added entry or load.
  void setMaxHCount(int n) { maxHist_ = n; }
  TRegistryInfo* regInfo() const { return regInfo_; }
  bool GetButtonVisible() const;
  void SetButtonVisible(bool on);
  bool textAsHint() const { return textAsHint_; }
  void SetTextAsHint(bool on);
  TCPopupListBox* popup() const { return list_; }
  QToolButton* button() const { return button_; }

  // Ignored while the list is open, so the entries do not change under a selection.
  void AddHistoryStr(const TCString& text);
  void AddHistory();
  // True also when there is nothing to save; false when the key or the value name is empty.
  bool Save();
  bool Load();
  void ClearHistory();
  void SetNewValueName(const TCString& name);
  void setRegParams(const TCString& key, const TCString& valueName, bool load);
  void SetDroppedDown(bool on);
  bool GetDroppedDown() const { return list_->GetDroppedDown(); }
  void hideDropped() override { SetDroppedDown(false); }
  bool haseDropped() const override { return GetDroppedDown(); }
  void getLBItem();
  virtual void getLBItemText(int index);
  bool usesBlankSymbol(QChar c) const;
  // The pop-up counts as part of the editor, although it is a window of its own.
  bool isFocusHandle(const QWidget* w) const override { return w == this || w == list_; }
  QString getUCTextValue() const override;
  bool setUCTextValue(const QString& text) override;
  // Empties the list in memory and in the store (not in a read-only editor).
  void clearByUser();

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void BtnClick();
  void changed();
  TCPopupListBox* list_;
  QToolButton* button_;
  TRegistryInfo* regInfo_;
  // The largest number of entries; 0 turns recording off.
  int maxHist_ = 20;
  bool saveHistory_ = false;
  // Stores the text along with the list and puts it back on loading, replacing what the editor
  // shows.
  bool saveValue_ = false;
  bool loadOnFocus_ = false;
  // Blocks the button and SetDroppedDown alike.
  bool noDrop_ = false;
  bool textAsHint_ = false;
  // Set when the entries change and cleared by Save, which does nothing without it.
  bool modified_ = false;
  // Makes changed() ignore signals that arrive during destruction.
  bool destroying_ = false;
  // The value AddHistory will record next.
  QString pending_;
};
