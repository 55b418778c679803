// The list editor of the object list: one row per object (OID, short name,
// long name, value type; a critical object's short name carries the warning
// image), chooser commands when an object is to be picked, editing commands
// (create, change, delete, base OID) when allowed, and the list view's
// search, reached through the menu bar, the tool bar and the pop-up menu.
// The tool bar's images come from the strips "BMP_ObjListEditorToolBar"
// (hot) and "BMP_ObjListEditorToolBar_bl" (normal; the hot strip serves both
// when it is missing). The editors share one process-wide list.
#pragma once

#include <QDialog>
#include <string>

class QAction;
class QMenuBar;
class QToolBar;
class TCAdvancedListView;
class TResImageList;
class TVyXOIDsList;

// Image indices in the tool-bar strips.
inline constexpr int kObjListImageChoose = 0;
inline constexpr int kObjListImageCancel = 1;
inline constexpr int kObjListImageCreate = 2;
inline constexpr int kObjListImageEdit = 3;
inline constexpr int kObjListImageDelete = 4;
inline constexpr int kObjListImagePrefix = 5;
inline constexpr int kObjListImageFind = 6;
inline constexpr int kObjListImageFindNext = 7;
inline constexpr int kObjListImageFindPrev = 8;
inline constexpr int kObjListImageCritical = 15;

class TEditObjListForm : public QDialog {
  Q_OBJECT
 public:
  TEditObjListForm(TVyXOIDsList* list, bool chooser, bool allowEdit, QWidget* owner = nullptr);

  TCAdvancedListView* listView() const { return lvObjects; }
  QToolBar* toolBar() const { return toolBar_; }
  QMenuBar* menuBar() const { return menuBar_; }
  // Normal and hot images of the tool bar (and of the rows).
  TResImageList* images() const { return images_; }
  TResImageList* hotImages() const { return hotImages_; }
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
  void loadImages();

  TCAdvancedListView* lvObjects;
  QToolBar* toolBar_;
  QMenuBar* menuBar_;
  TResImageList* images_;
  TResImageList* hotImages_;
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
