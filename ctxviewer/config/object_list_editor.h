// The list editor of the object list: one row per object (OID, short name,
// long name, value type), chooser commands when an object is to be picked,
// editing commands (create, change, delete, base OID) when allowed, and the
// list view's search. The editors share one process-wide list.
#pragma once

#include <QDialog>
#include <string>

class QAction;
class QToolBar;
class TCAdvancedListView;
class TVyXOIDsList;

class TEditObjListForm : public QDialog {
  Q_OBJECT
 public:
  TEditObjListForm(TVyXOIDsList* list, bool chooser, bool allowEdit, QWidget* owner = nullptr);

  TCAdvancedListView* listView() const { return lvObjects; }
  // The chosen object's extension format (after OK in chooser mode).
  const std::string& chosenFormat() const { return chosenFormat_; }

  QAction* actOK;
  QAction* actCancel;
  QAction* actCreate;
  QAction* actEdit;
  QAction* actDelete;
  QAction* actSetPfx;
  QAction* actFind;
  QAction* actFindNext;
  QAction* actFindPrev;

  void fillRows();
  // Shown and enabled states as the selection and mode allow.
  void updateActions();

 private:
  void choose();
  void createObject();
  void editSelected();
  void deleteSelected();
  void setPrefix();
  void rowDoubleClicked();
  int selectedRow() const;

  TVyXOIDsList* list_;
  TCAdvancedListView* lvObjects;
  QToolBar* toolBar_;
  bool chooser_;
  bool allowEdit_;
  std::string chosenFormat_;
};

// The list the editors share; made on first use.
TVyXOIDsList& editorObjectList();
// Runs the list editor on the shared list (prepared first); with
// chosenFormat it picks one object and writes its extension format there.
// False when the list could not be prepared or the user cancelled.
bool selectObject(std::string* chosenFormat, bool allowEdit);
