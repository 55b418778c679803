// A tree of the groups of a complex edit entry beside an editors box that
// edits the group selected in the tree.
#pragma once

#include <QFrame>

#include "ctxviewer/components/CEditorsBox.h"

class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

class TCTreeEditBox : public QFrame {
  Q_OBJECT
  Q_PROPERTY(int SplitterPos READ splitterPos WRITE SetSplitterPos)
  Q_PROPERTY(bool Vertical READ vertical WRITE SetVertical)
  Q_PROPERTY(bool AutoHideTree READ autoHideTree WRITE SetAutoHideTree)
  Q_PROPERTY(bool ReadOnly READ readOnly WRITE setReadOnly)

 public:
  explicit TCTreeEditBox(QWidget* parent = nullptr);

  int splitterPos() const { return splitterPos_; }
  void SetSplitterPos(int pos);
  bool vertical() const { return vertical_; }
  void SetVertical(bool on);
  bool autoHideTree() const { return autoHide_; }
  void SetAutoHideTree(bool on);
  bool readOnly() const { return editors_->readOnly(); }
  void setReadOnly(bool on) { editors_->SetReadOnly(on); }

  // Binds the entry (the tree is rebuilt for another one) and reloads the values.
  void setEntry(TCXEditsEntry* entry);
  TCXEditsEntry* getEntry() const { return entry_; }
  QTreeWidget* getTree() const { return tree_; }
  TCEditorsBox* getEditors() const { return editors_; }
  // The entry of a tree node.
  static TCXEditsEntry* entryOfNode(const QTreeWidgetItem* node);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void initTreeView();
  void initTreeNodes(TCXEditsEntry* entry, QTreeWidgetItem* node);
  void tv1Change(QTreeWidgetItem* node);
  void checkTreeVisible();
  QSplitter* splitter_;
  QTreeWidget* tree_;
  TCEditorsBox* editors_;
  TCXEditsEntry* entry_ = nullptr;
  int splitterPos_ = 0;
  bool vertical_ = false;
  bool autoHide_ = false;
};
