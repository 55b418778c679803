// The "Подробно" view of an opened key container: a tree of its record lists
// and an HTML pane that shows the selected object; deletes certificates,
// requests, private keys and storage keys.
#pragma once

#include <QWidget>

class QAction;
class QMenu;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;
class TCBaseUserKeysContext;
class TCCompStorage;
class TCSBaseKeysList;
class TResImageList;
class TVyX509Base;
class TVyX509Csp;

class TCtxListsViewFrame : public QWidget {
  Q_OBJECT
 public:
  // Data roles of the tree's nodes.
  enum : int { kObjectRole = Qt::UserRole, kRecordRole = Qt::UserRole + 1, kImageRole = Qt::UserRole + 2 };

  explicit TCtxListsViewFrame(QWidget* owner = nullptr, TVyX509Csp* csp = nullptr);
  ~TCtxListsViewFrame() override;

  void setContainer(TCBaseUserKeysContext* container);
  TCBaseUserKeysContext* container() const { return container_; }
  void rebuild();
  bool canDelete() const;
  bool deleteSelected();
  void updateChangeAction(QAction* action);

  // Set by the main window while the "Подробно" tab is the active one.
  void setViewActive(bool on) { viewActive_ = on; }
  bool viewActive() const { return viewActive_; }
  TVyX509Base* selectedObject() const { return selectedObject_; }

  QTreeWidget* tree() const { return tv1_; }
  QTextBrowser* pane() const { return htmlvwr1_; }
  // The tree's pictures ("BMP_RootCaMainPageControl"), by the nodes' image index.
  TResImageList* images() const { return rsmglstPage_; }
  QMenu* popupMenu() const { return pm1_; }
  // The pop-up item "Save", "Status", "Delete", "Change", "Add Encode" or "ActLock".
  QAction* menuItem(const char* name) const;
  // Puts the action in place of the named pop-up item.
  void bindMenuItem(const char* name, QAction* action);

  QTreeWidgetItem* certificatesNode() const { return certificatesNode_; }
  QTreeWidgetItem* requestsNode() const { return requestsNode_; }
  QTreeWidgetItem* activeKeysNode() const { return activeKeysNode_; }
  QTreeWidgetItem* nextKeysNode() const { return nextKeysNode_; }
  QTreeWidgetItem* previousKeysNode() const { return previousKeysNode_; }
  QTreeWidgetItem* storageKeysNode() const { return storageKeysNode_; }

 signals:
  // After the frame's own handling of a selection change.
  void selectionChanged();

 private:
  void tv1Change(QTreeWidgetItem* node);
  void fillGroup(QTreeWidgetItem* group, TCSBaseKeysList& list, int image);
  void paintNodes();
  void showMessageHtml(const char* html);
  bool deleteObject(QTreeWidgetItem* node);
  bool deletePrivateKey(QTreeWidgetItem* node);
  bool deleteStorageKey(QTreeWidgetItem* node);
  TCSBaseKeysList* listOfGroup(const QTreeWidgetItem* group) const;

  TCBaseUserKeysContext* container_ = nullptr;
  TVyX509Csp* csp_ = nullptr;
  QTreeWidgetItem* certificatesNode_ = nullptr;
  QTreeWidgetItem* requestsNode_ = nullptr;
  QTreeWidgetItem* activeKeysNode_ = nullptr;
  QTreeWidgetItem* nextKeysNode_ = nullptr;
  QTreeWidgetItem* previousKeysNode_ = nullptr;
  QTreeWidgetItem* storageKeysNode_ = nullptr;
  bool viewActive_ = false;
  TVyX509Base* selectedObject_ = nullptr;
  QTreeWidget* tv1_;
  QTextBrowser* htmlvwr1_;
  QMenu* pm1_;
  TCCompStorage* cmpstrg1_;
  TResImageList* rsmglstPage_;
};
