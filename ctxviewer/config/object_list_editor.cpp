/*
 * Shows the shared object list in a dialog where objects can be picked, created, changed and
 * deleted. selectObject first makes sure that the list has a file and a base OID, then runs the
 * form. Rows carry raw pointers to the list's nodes, so a command takes its node from the selected
 * row, changes the list, saves it and rebuilds the rows. Edits are saved as they are made, so
 * closing the form with Cancel does not undo them. Selection changes, searches and refills lead to
 * updateActions, which decides what the user can trigger.
 */
#include "ctxviewer/config/object_list_editor.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <memory>
#include <utility>
#include <vector>

#include "core/descr/edit_entry.h"
#include "ctxviewer/components/ResImageList.h"
#include "ctxviewer/components/TCAdvancedListView.h"
#include "ctxviewer/config/object_editors.h"
#include "ctxviewer/config/object_list.h"
#include "ctxviewer/framework/MainForm.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/framework/qtext.h"
#include "rtl/TCString.h"
#include "rtl/files.h"
#include "rtl/messages.h"

// The tool-bar strips live in the program's static library, whose resource
// initialiser nothing else references.
static void initObjectListImages() { Q_INIT_RESOURCE(config_images); }

namespace {

// A missing attribute becomes an empty cell.
QString objectListCell(const std::optional<std::string>& text) { return QString::fromUtf8(text.value_or("").c_str()); }

QAction* objectListAction(QDialog* form, const char* name, const char* caption) {
  auto* action = new QAction(trText(caption), form);
  action->setObjectName(name);
  return action;
}

// Asks for the list's file; an existing file is loaded with registration,
// another name starts an empty list there. False on cancel or a load error.
bool chooseObjectListFile(TVyXOIDsList& list) {
  QFileDialog dialog(nullptr, trText("Укажите расположение списка описателей"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // AnyFile lets the user type a name that does not exist yet, which is how a new list is started.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix("oids");
  dialog.selectFile("VyX509_objects");
  const QStringList filter = trText("Файлы объектов|*.oids|Все файлы|*.*").split('|');
  QStringList filters;
  // Captions and patterns alternate in the split text, so four parts give two filters, the first
  // being "Файлы объектов (*.oids)". The i + 1 bound drops a caption left without a pattern.
  for (int i = 0; i + 1 < filter.size(); i += 2) filters << filter[i] + " (" + filter[i + 1] + ")";
  dialog.setNameFilters(filters);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  const std::string path = dialog.selectedFiles().first().toUtf8().toStdString();
  if (!fileExists(path.c_str())) {
    // Only the path is recorded here; the file itself appears with the first save.
    list.setPath(path.c_str());
    return true;
  }
  if (list.loadList(path.c_str(), true) == 0) return true;
  const TCString message =
      TCString::format(vlmTranslateString("Загрузка списка описателей объектов. %s!"), VRTL_lastMesage().c_str());
  showMessageView(QString::fromUtf8(message.c_str()), mkError, 1u << mbOK);
  return false;
}

// The shared list gets its file and a base OID before the editor shows.
bool prepareObjectList(TVyXOIDsList& list) {
  // The file is asked for when the list has neither objects nor a path, so a list set up earlier
  // in the process is used again without a question.
  if (list.count() == 0 && list.path().empty() && !chooseObjectListFile(list)) return false;
  if (list.getBaseOID().has_value()) return true;
  std::string base;
  if (!editBaseOID(base)) return false;
  // Besides storing the base this saves the list, which creates the file when a new name was
  // chosen.
  list.setBaseOID(base);
  return true;
}

}  // namespace

// The static object lasts until the program ends, so the loaded objects, the path and the base
// carry over from one run of the editor to the next.
TVyXOIDsList& editorObjectList() {
  static TVyXOIDsList list;
  return list;
}

TEditObjListForm::TEditObjListForm(TVyXOIDsList* list, bool chooser, bool allowEdit, QWidget* owner)
    : QDialog(owner), list_(list), chooser_(chooser), allowEdit_(allowEdit) {
  setObjectName("EditObjListForm");
  setWindowTitle(trText("Список нестандартных расширений"));
  actOK = objectListAction(this, "actOK", "Выбрать");
  actCancel = objectListAction(this, "actCancel", "Отменить");
  actCreate = objectListAction(this, "actCreate", "Создать");
  actEdit = objectListAction(this, "actEdit", "Изменить");
  actDelete = objectListAction(this, "actDelete", "Удалить");
  actSetPfx = objectListAction(this, "actSetPfx", "Объектный префикс");
  actFind = objectListAction(this, "actFind", "Найти...");
  actFindNext = objectListAction(this, "actFindNext", "Следующий");
  actFindPrev = objectListAction(this, "actFindPrev", "Предыдущий");
  lvObjects = new TCAdvancedListView(this);
  lvObjects->setObjectName("lvObjects");
  for (const char* caption : {"OID", "SN", "LN", "Тип"}) lvObjects->Columns()->Add(trText(caption), 150);
  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName("tlbObjects");
  const QList<QAction*> actions = {actOK, actCancel, actCreate, actEdit, actDelete, actSetPfx, actFind, actFindNext,
                                   actFindPrev};
  toolBar_->addActions(actions);
  menuBar_ = new QMenuBar(this);
  menuBar_->setObjectName("mmObjects");
  // A native menu bar would leave the dialog on platforms with a global one, such as macOS.
  menuBar_->setNativeMenuBar(false);
  QMenu* objects = menuBar_->addMenu(trText("Объект"));
  objects->setObjectName("mnObject");
  objects->addActions({actOK, actCancel});
  objects->addSeparator();
  objects->addActions({actCreate, actEdit, actDelete});
  objects->addSeparator();
  objects->addAction(actSetPfx);
  QMenu* search = menuBar_->addMenu(trText("Поиск"));
  search->setObjectName("mnSearch");
  search->addActions({actFind, actFindNext, actFindPrev});
  images_ = new TResImageList(this);
  images_->setObjectName("ilObjects");
  hotImages_ = new TResImageList(this);
  hotImages_->setObjectName("ilObjectsHot");
  loadImages();
  lvObjects->setContextMenuPolicy(Qt::CustomContextMenu);
  // The action list is captured by value because the local one is gone when the signal arrives.
  // The menu is built anew each time from the visible actions, so it follows the form's mode.
  connect(lvObjects, &QWidget::customContextMenuRequested, this, [this, actions](const QPoint& at) {
    QMenu menu(this);
    for (QAction* action : actions)
      if (action->isVisible()) menu.addAction(action);
    // For scroll areas Qt reports this position in viewport coordinates, hence the mapping through
    // the viewport.
    menu.exec(lvObjects->viewport()->mapToGlobal(at));
  });
  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(menuBar_);
  layout->addWidget(toolBar_);
  layout->addWidget(lvObjects);

  connect(actOK, &QAction::triggered, this, [this] { choose(); });
  connect(actCancel, &QAction::triggered, this, &QDialog::reject);
  connect(actCreate, &QAction::triggered, this, [this] { createObject(); });
  connect(actEdit, &QAction::triggered, this, [this] { editSelected(); });
  connect(actDelete, &QAction::triggered, this, [this] { deleteSelected(); });
  connect(actSetPfx, &QAction::triggered, this, [this] { setPrefix(); });
  connect(actFind, &QAction::triggered, this, [this] {
    lvObjects->SearchItemDialog(true, "OIDListSearchHistory");
    updateActions();
  });
  connect(actFindNext, &QAction::triggered, this, [this] {
    lvObjects->SearchNext();
    updateActions();
  });
  connect(actFindPrev, &QAction::triggered, this, [this] {
    lvObjects->SearchPrev();
    updateActions();
  });
  connect(lvObjects, &QAbstractItemView::doubleClicked, this, [this] { rowDoubleClicked(); });
  // Must follow the creation of the actions and the view, since updateActions touches them all;
  // the same holds for fillRows below, which ends by calling it.
  connect(lvObjects->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateActions(); });
  fillRows();
}

// Each action shows its normal image, and its hot image while the pointer is
// over its button; the rows take the normal images.
void TEditObjListForm::loadImages() {
  // The local static runs the resource initialiser once per process, before the first strip is
  // read; later forms skip it.
  static const bool resourcesReady = (initObjectListImages(), true);
  (void)resourcesReady;
  hotImages_->LoadFromResource("BMP_ObjListEditorToolBar");
  if (!images_->LoadFromResource("BMP_ObjListEditorToolBar_bl")) images_->LoadFromResource("BMP_ObjListEditorToolBar");
  const std::pair<QAction*, int> imageOf[] = {
      {actOK, kObjListImageChoose},     {actCancel, kObjListImageCancel},     {actCreate, kObjListImageCreate},
      {actEdit, kObjListImageEdit},     {actDelete, kObjListImageDelete},     {actSetPfx, kObjListImagePrefix},
      {actFind, kObjListImageFind},     {actFindNext, kObjListImageFindNext}, {actFindPrev, kObjListImageFindPrev}};
  for (const auto& [action, index] : imageOf) {
    // A strip may be shorter than the index table: with six images, 0 to 5 are served and the
    // three search actions stay without an icon.
    if (index >= images_->Count()) continue;
    QIcon icon(images_->image(index));
    if (index < hotImages_->Count()) icon.addPixmap(hotImages_->image(index), QIcon::Active);
    action->setIcon(icon);
  }
  // Rows index into the same strip, so the warning mark at 15 needs a strip of at least 16 images.
  lvObjects->SetSmallImages(images_->icons());
}

// Rebuilds the rows from the list, so it has to run after each change to the nodes. A null list
// gives an empty view.
void TEditObjListForm::fillRows() {
  lvObjects->BeginUpdate();
  lvObjects->ClearItems();
  std::vector<TListRow> rows;
  for (int i = 0; list_ != nullptr && i < list_->count(); ++i) {
    TVyXOIDNode* node = list_->at(i);
    if (node == nullptr) continue;
    // The cells below and getExtensionFormat in choose() read the cache, which a freshly loaded
    // node may not have filled yet.
    node->readAttributes();
    TListRow row;
    row.caption = objectListCell(node->oid());
    row.subItems = {QString::fromUtf8(node->name().c_str()), objectListCell(node->longName()),
                    QString::fromUtf8(xvtByType(node->valueType()))};
    // The row borrows the node and does not own it. Commands go through this pointer instead of
    // the row number, because skipped null nodes can make row and list positions differ.
    row.data = reinterpret_cast<qintptr>(node);
    // The first sub-item is the short name, so the single entry puts the mark in that column.
    if (node->critical()) row.subItemImages = {kObjListImageCritical};
    rows.push_back(std::move(row));
  }
  lvObjects->AddItems(std::move(rows));
  lvObjects->EndUpdate();
  updateActions();
}

// Gives -1 for no selection and for several rows alike, which disables choosing, changing and
// deleting unless exactly one row is selected.
int TEditObjListForm::selectedRow() const { return lvObjects->countSelected() == 1 ? lvObjects->Selected() : -1; }

// Visibility follows the mode, fixed at construction, and the enabled state follows the selection
// as well. rowDoubleClicked relies on both, so a change here also alters what a double click does.
void TEditObjListForm::updateActions() {
  const bool one = selectedRow() >= 0;
  actOK->setVisible(chooser_);
  actCancel->setVisible(chooser_);
  actOK->setEnabled(chooser_ && one);
  for (QAction* action : {actCreate, actEdit, actDelete, actSetPfx}) action->setVisible(allowEdit_);
  actCreate->setEnabled(allowEdit_);
  actEdit->setEnabled(allowEdit_ && one);
  actDelete->setEnabled(allowEdit_ && one);
  actSetPfx->setEnabled(allowEdit_);
  // Searching makes sense from two rows upwards.
  actFind->setEnabled(lvObjects->Count() > 1);
  actFindNext->setEnabled(lvObjects->GetSeachNextEnabled());
  actFindPrev->setEnabled(lvObjects->GetSeachPrevEnabled());
}

void TEditObjListForm::choose() {
  const int row = selectedRow();
  if (!chooser_ || row < 0) return;
  // Copied into the form before accept(), so selectObject can read it after exec() returns without
  // touching the node.
  chosenFormat_ = reinterpret_cast<TVyXOIDNode*>(lvObjects->Item(row).data)->getExtensionFormat();
  accept();
}

void TEditObjListForm::createObject() {
  // The unique_ptr frees the node when the editor is cancelled; release() later hands it to
  // addObject, which owns it from then on.
  auto node = std::make_unique<TVyXOIDNode>("object");
  node->setOID(list_->nextFreeOID());
  // Fills the cache the editor reads: the element name "object" becomes the suggested short name,
  // while the long name is still missing and must be entered before OK succeeds.
  node->readAttributes();
  if (!editObject(list_, node.get(), true)) return;
  // As the program's main form the editor only keeps the list: it registers
  // nothing with the object table.
  list_->addObject(node.release(), !isProgramMainForm(this));
  // Runs whether or not the object was added, so the rows match the list in both cases.
  fillRows();
}

void TEditObjListForm::editSelected() {
  const int row = selectedRow();
  if (row < 0) return;
  auto* node = reinterpret_cast<TVyXOIDNode*>(lvObjects->Item(row).data);
  // With oidEditable false the OID and the short name are locked, leaving the long name,
  // criticality and type to change.
  if (!editObject(list_, node, false)) return;
  list_->save();
  fillRows();
  // The refill clears the rows and with them the selection. Editing does not reorder the list, so
  // the same row number finds the object again.
  lvObjects->SetSelected(row, true);
}

void TEditObjListForm::deleteSelected() {
  const int row = selectedRow();
  if (row < 0) return;
  auto* node = reinterpret_cast<TVyXOIDNode*>(lvObjects->Item(row).data);
  const TCString question = TCString::format(vlmTranslateString("Удалить объект %s (%s), oid: %s?"),
                                             node->name().c_str(), node->longName().value_or("").c_str(),
                                             node->oid().value_or("").c_str());
  if (showMessageView(QString::fromUtf8(question.c_str()), mkConfirmation, (1u << mbYes) | (1u << mbNo)) != mrYes)
    return;
  // The node is detached before it is deleted, so the tree holds no pointer to freed memory when
  // the list is saved.
  list_->nodes()->remove(node);
  delete node;
  list_->save();
  // Until this refill the deleted object's row still holds the old pointer, so nothing may read
  // row data before it.
  fillRows();
}

// Works on a copy, so cancelling changes nothing. A new base affects the OIDs suggested from now
// on; existing objects keep theirs.
void TEditObjListForm::setPrefix() {
  std::string base = list_->getBaseOID().value_or("");
  if (editBaseOID(base)) list_->setBaseOID(base);
}

// Choosing takes precedence: in a chooser that also allows editing, a double click picks the
// object. Without either right it does nothing.
void TEditObjListForm::rowDoubleClicked() {
  if (actOK->isVisible() && actOK->isEnabled())
    actOK->trigger();
  else if (actEdit->isEnabled())
    actEdit->trigger();
}

bool selectObject(std::string* chosenFormat, bool allowEdit) {
  TVyXOIDsList& list = editorObjectList();
  if (!prepareObjectList(list)) return false;
  // A non-null target turns on chooser mode. Without one choose() returns early and the form has
  // no command that accepts it, so the result is false even if objects were edited and saved.
  TEditObjListForm form(&list, chosenFormat != nullptr, allowEdit);
  if (form.exec() != QDialog::Accepted) return false;
  if (chosenFormat != nullptr) *chosenFormat = form.chosenFormat();
  return true;
}
