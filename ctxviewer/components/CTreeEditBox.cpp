/*
 * Shows an edit entry as a tree of its groups and lets an editors box edit the group that is
 * current in the tree. setEntry rebuilds the tree only when the entry changes; selecting a node
 * then passes its entry to the editors box through tv1Change. Nodes hold bare entry pointers, so
 * the entries must outlive the tree built from them.
 */
#include "ctxviewer/components/CTreeEditBox.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QTreeWidget>

#include "core/descr/edit_list.h"
#include "ctxviewer/framework/qtext.h"

namespace {
constexpr int kEntryRole = Qt::UserRole + 1;

QString trimmedLongName(const TCXEditsEntry* e) { return qs(e->longName().c_str()).trimmed(); }
}  // namespace

TCTreeEditBox::TCTreeEditBox(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::NoFrame);
  splitter_ = new QSplitter(Qt::Horizontal, this);
  tree_ = new QTreeWidget(splitter_);
  tree_->setObjectName("tv1");
  tree_->setHeaderHidden(true);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  editors_ = new TCEditorsBox(splitter_);
  editors_->setObjectName("EditorsBox");
  for (QWidget* w : {static_cast<QWidget*>(tree_), static_cast<QWidget*>(editors_)}) w->setMinimumSize(10, 10);
  splitter_->setChildrenCollapsible(false);
  splitter_->setStretchFactor(1, 1);
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(splitter_);
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) { tv1Change(node); });
}

void TCTreeEditBox::showEvent(QShowEvent* e) {
  QFrame::showEvent(e);
  // Position 0 means not set yet; the width is only meaningful once the widget is shown, so the
  // default of one third is taken here.
  if (splitterPos_ == 0) SetSplitterPos(width() / 3);
}

void TCTreeEditBox::SetSplitterPos(int pos) {
  splitterPos_ = pos;
  const int total = vertical_ ? height() : width();
  // The second pane gets what is left, at least 10: width 300, pos 100 and a handle of 5 give it
  // 195.
  splitter_->setSizes({pos, std::max(10, total - pos - splitter_->handleWidth())});
}

void TCTreeEditBox::SetVertical(bool on) {
  vertical_ = on;
  splitter_->setOrientation(on ? Qt::Vertical : Qt::Horizontal);
  SetSplitterPos(splitterPos_);
}

void TCTreeEditBox::SetAutoHideTree(bool on) {
  autoHide_ = on;
  checkTreeVisible();
}

TCXEditsEntry* TCTreeEditBox::entryOfNode(const QTreeWidgetItem* node) {
  return node ? static_cast<TCXEditsEntry*>(node->data(0, kEntryRole).value<void*>()) : nullptr;
}

void TCTreeEditBox::setEntry(TCXEditsEntry* entry) {
  if (entry != entry_) {
    entry_ = entry;
    initTreeView();
  }
  editors_->setValues();
}

void TCTreeEditBox::initTreeView() {
  tree_->setUpdatesEnabled(false);
  {
    const QSignalBlocker quiet(tree_);   // the editors box keeps its group until the tree is complete
    tree_->clear();
  }
  if (entry_) {
    QTreeWidgetItem* root = nullptr;
    // An entry with a value of its own becomes the root node; otherwise its groups stand at top
    // level.
    if (entry_->getValueType() != xvtNone && entry_->getValueType() != xvtUndef) {
      root = new QTreeWidgetItem(tree_, {trimmedLongName(entry_)});
      root->setData(0, kEntryRole, QVariant::fromValue<void*>(entry_));
    }
    {
      const QSignalBlocker quiet(tree_);
      initTreeNodes(entry_, root);
    }
    tree_->setUpdatesEnabled(true);
    tree_->expandAll();
    if (tree_->topLevelItemCount() > 0) {
      // The signal comes only when the current item changes, so clearing it first makes the next
      // call reach tv1Change even if the first item was already current. The null step itself is
      // ignored there.
      tree_->setCurrentItem(nullptr);
      tree_->setCurrentItem(tree_->topLevelItem(0));
    }
  } else {
    editors_->setEntry(nullptr);
    tree_->setUpdatesEnabled(true);
  }
  checkTreeVisible();
}

void TCTreeEditBox::initTreeNodes(TCXEditsEntry* entry, QTreeWidgetItem* node) {
  TCXEditsList* subs = entry->subEntries();
  for (int i = 0; subs && i < subs->count(); ++i) {
    TCXEditsEntry* sub = subs->at(i);
    // An entry without sub-entries is a single value, not a group, and gets no node.
    if (!sub->subEntries() || sub->subEntries()->count() == 0) continue;
    auto* child = node ? new QTreeWidgetItem(node, {trimmedLongName(sub)}) : new QTreeWidgetItem(tree_, {trimmedLongName(sub)});
    child->setData(0, kEntryRole, QVariant::fromValue<void*>(sub));
    initTreeNodes(sub, child);
  }
}

void TCTreeEditBox::tv1Change(QTreeWidgetItem* node) {
  if (entry_ && node) editors_->setEntry(entryOfNode(node));
}

void TCTreeEditBox::checkTreeVisible() {
  if (autoHide_) {
    int nodes = 0;
    for (QTreeWidgetItemIterator it(tree_); *it; ++it) ++nodes;
    // A single node offers no choice, so the tree is hidden; an empty tree stays visible.
    tree_->setVisible(nodes != 1);
  } else {
    tree_->setVisible(true);
  }
  editors_->realignEditors();
}
