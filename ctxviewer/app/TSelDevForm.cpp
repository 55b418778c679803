/*
 * Lets the user pick one device from a list and, for a token with slot data, decides whether the
 * program may use it. chooseDevice builds the form, gives it reader callbacks and runs it; the
 * form fills rows, sorts them and acts on the selected one. Accepting runs from act1Execute
 * through selectionAccepted to checkToken, whose empty answer means yes. Token and device reads go
 * through runLongWork, so they take names and fill plain locals, while widgets are touched before
 * and after. Sort column and direction are shared by all dialogs of the process.
 */
#include "ctxviewer/app/TSelDevForm.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

#include "api/devices/device_api.h"
#include "core/common/cfg_macros.h"
#include "core/common/result_codes.h"
#include "core/common/token_result_codes.h"
#include "core/profiles/profile_descriptor.h"
#include "core/x509/certs_chain.h"
#include "core/x509/x509_cert.h"
#include "ctxviewer/components/THistoryEdit.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/framework/ProgressForm.h"
#include "ctxviewer/framework/TCCompStorage.h"
#include "ctxviewer/framework/qtext.h"
#include "p11/admin/p11_token_admin.h"
#include "rtl/TCStringList.h"
#include "rtl/log.h"

// Item data holds the slot as its typed handle; the slot's insides stay in the token library.
Q_DECLARE_OPAQUE_POINTER(TCP11Slot*)
Q_DECLARE_METATYPE(TCP11Slot*)

namespace {

// Process-wide sort state of the device list.
int gSortColumn = 0;
// 1 is ascending and -1 descending; lv1ColumnClick flips it by negation, so it must not become 0.
// It outlives a dialog, and the next one opens in the order last chosen.
int gSortDirection = 1;
// May be empty: actInfoExecute tests it before the call.
TTokenCertificatesViewer gCertificatesViewer;

// These indices must match the order of the header labels. A simple list has one or two columns,
// so code that loops over columns or sorts by one checks columnCount() first.
constexpr int kNameColumn = 0;
constexpr int kTitleColumn = 1;
constexpr int kSerialColumn = 2;
// The slot object an item's string carried (full mode), as item data.
constexpr int kSlotRole = Qt::UserRole;

// The focused row is painted on the program's selection colour (BGR 0xE8DACC).
class SelDevFocusDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The cast works because the constructor passes the view as the delegate's parent; with another
  // parent, rows are painted the ordinary way. Comparing row numbers alone is enough since the
  // list is flat.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt(option);
    auto* view = qobject_cast<const QTreeWidget*>(parent());
    if (view && view->currentIndex().row() == index.row()) {
      painter->fillRect(opt.rect, QColor(0xCC, 0xDA, 0xE8));
      // Without this the style would draw its own selection colour over the fill.
      opt.state &= ~QStyle::State_Selected;
    }
    QStyledItemDelegate::paint(painter, opt, index);
  }
};

// QTreeWidget sorts through the items' operator<, so rows have to be of this type for the shared
// sort state to take effect.
class SelDevItem : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  // Both directions use a strict comparison, so equal texts are never less than each other, as
  // sorting requires. Serials compare as text too: ascending, "10" comes before "9".
  bool operator<(const QTreeWidgetItem& other) const override {
    const int c = gSortColumn;
    const int cmp = QString::compare(text(c), other.text(c), Qt::CaseInsensitive);
    return gSortDirection > 0 ? cmp < 0 : cmp > 0;
  }
};

}  // namespace

QStringList TSelDevList::columnWidths() const {
  QStringList widths;
  for (int c = 0; c < columnCount(); ++c) widths << QString::number(columnWidth(c));
  return widths;
}

// The shorter of the two counts ends the loop: surplus widths are ignored and columns without one
// keep theirs. With "200", "x", "80", columns 0 and 2 change and column 1 stays.
void TSelDevList::setColumnWidths(const QStringList& widths) {
  for (int c = 0; c < columnCount() && c < widths.size(); ++c) {
    bool ok = false;
    const int width = widths[c].toInt(&ok);
    if (ok && width > 0) setColumnWidth(c, width);
  }
}

int TSelDevForm::sortColumn() { return gSortColumn; }
int TSelDevForm::sortDirection() { return gSortDirection; }
// Changes the state only; an open dialog keeps its row order until its next sortItems.
void TSelDevForm::resetSort() {
  gSortColumn = 0;
  gSortDirection = 1;
}

void setTokenCertificatesViewer(TTokenCertificatesViewer viewer) { gCertificatesViewer = std::move(viewer); }

// Rows are filled before the signals are connected, so the handlers don't run on a half-built
// form. That is why sorting and the enabled state are set explicitly at the end.
TSelDevForm::TSelDevForm(const TCStringList& list, bool check, bool simple, QWidget* owner)
    : QDialog(owner ? owner : QApplication::activeWindow()), simpleMode_(simple), checkOnSelect_(check) {
  setObjectName("SelDevForm");
  setWindowTitle(trText("Выбор носителя"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);

  pnl1 = new QWidget(this);
  pnl1->setObjectName("pnl1");
  auto* top = new QHBoxLayout(pnl1);
  top->setContentsMargins(0, 0, 0, 0);
  lbl1 = new QLabel(trText("Подстрока для поиска носителя:"), pnl1);
  hst1 = new THistoryEdit(pnl1);
  hst1->setObjectName("hst1");
  hst1->regInfo()->SetKey("Software\\Velmar\\SelDevForm");
  hst1->regInfo()->SetValueName("hst1");
  hst1->SetMaxHistCount(20);
  btn3 = new QToolButton(pnl1);
  btn3->setObjectName("btn3");
  btn3->setArrowType(Qt::DownArrow);
  btn3->setToolTip(trText("Искать вперед"));
  btn4 = new QToolButton(pnl1);
  btn4->setObjectName("btn4");
  btn4->setArrowType(Qt::UpArrow);
  btn4->setToolTip(trText("Искать назад"));
  top->addWidget(lbl1);
  top->addWidget(hst1, 1);
  top->addWidget(btn3);
  top->addWidget(btn4);
  layout->addWidget(pnl1);

  lv1 = new TSelDevList(this);
  lv1->setObjectName("lv1");
  lv1->setRootIsDecorated(false);
  lv1->setSelectionBehavior(QAbstractItemView::SelectRows);
  lv1->setSelectionMode(QAbstractItemView::SingleSelection);
  lv1->setHeaderLabels({trText("Имя носителя"), trText("Название"), trText("Серийный №")});
  lv1->setColumnWidth(kNameColumn, 200);
  lv1->setColumnWidth(kTitleColumn, 100);
  lv1->setColumnWidth(kSerialColumn, 80);
  lv1->setItemDelegate(new SelDevFocusDelegate(lv1));
  lv1->setContextMenuPolicy(Qt::ActionsContextMenu);
  layout->addWidget(lv1, 1);

  pnl2 = new QWidget(this);
  auto* bottom = new QHBoxLayout(pnl2);
  bottom->setContentsMargins(0, 0, 0, 0);
  act1 = new QAction(trText("Выбрать"), this);
  act1->setObjectName("act1");
  actInfo = new QAction(trText("Сертификат"), this);
  actInfo->setObjectName("actInfo");
  btnInfo = new QPushButton(actInfo->text(), pnl2);
  btnInfo->setObjectName("btnInfo");
  actRefresh = new QAction(trText("Обновить"), this);
  actRefresh->setObjectName("actRefresh");
  actRefresh->setToolTip(trText("Обновить список носителей"));
  actRefresh->setVisible(false);
  addAction(actRefresh);
  btnRefresh = new QPushButton(actRefresh->text(), pnl2);
  btnRefresh->setObjectName("btnRefresh");
  btnRefresh->setToolTip(actRefresh->toolTip());
  btnRefresh->setVisible(false);
  btn1 = new QPushButton(act1->text(), pnl2);
  btn1->setObjectName("btn1");
  btn1->setDefault(true);
  btn2 = new QPushButton(trText("Отменить"), pnl2);
  btn2->setObjectName("btn2");
  bottom->addWidget(btnInfo);
  bottom->addWidget(btnRefresh);
  bottom->addStretch(1);
  bottom->addWidget(btn1);
  bottom->addWidget(btn2);
  layout->addWidget(pnl2);
  // With the ActionsContextMenu policy, the view's own actions make up its context menu, in the
  // order added.
  lv1->addAction(actInfo);
  lv1->addAction(act1);

  cmpstrg1 = new TCCompStorage(this);
  cmpstrg1->setProperty("RegKey", QString("Software\\Velmar\\VyX509"));
  // The two modes use separate values, so the widths of a simple list and those of the
  // three-column list don't overwrite each other.
  cmpstrg1->setProperty("ValueName", QString(simple ? "SelDevForm" : "SelDevForm_W"));
  cmpstrg1->setProperty("StorePosition", true);
  cmpstrg1->setProperty("StoredProps", QStringList{"lv1.Columns"});

  fillList(list);
  if (simple) {
    lv1->setColumnCount(1);
    lv1->header()->resizeSections(QHeaderView::ResizeToContents);
  }
  // In full mode 9 devices hide the search panel and 10 show it.
  if (simple || list.count() < 10) pnl1->hide();

  connect(act1, &QAction::triggered, this, &TSelDevForm::act1Execute);
  connect(actInfo, &QAction::triggered, this, &TSelDevForm::actInfoExecute);
  connect(btn1, &QPushButton::clicked, this, &TSelDevForm::act1Execute);
  connect(btnInfo, &QPushButton::clicked, this, &TSelDevForm::actInfoExecute);
  connect(actRefresh, &QAction::triggered, this, &TSelDevForm::actRefreshExecute);
  connect(btnRefresh, &QPushButton::clicked, this, &TSelDevForm::actRefreshExecute);
  connect(btn2, &QPushButton::clicked, this, &QDialog::reject);
  // Double click goes through act1Execute, so the token check applies to it as well.
  connect(lv1, &QTreeWidget::itemDoubleClicked, this, [this] { act1Execute(); });
  connect(lv1, &QTreeWidget::itemSelectionChanged, this, &TSelDevForm::updateActions);
  connect(lv1->header(), &QHeaderView::sectionClicked, this, &TSelDevForm::lv1ColumnClick);
  connect(hst1, &QComboBox::editTextChanged, this, &TSelDevForm::hst1Change);
  connect(btn3, &QToolButton::clicked, this, &TSelDevForm::searchForward);
  connect(btn4, &QToolButton::clicked, this, &TSelDevForm::searchBackward);
  sortItems();
  updateActions();
  resize(simple ? 320 : 420, 300);
}

// Only appends, so a caller that refills must clear the view first. The view owns the items.
void TSelDevForm::fillList(const TCStringList& list) {
  for (int i = 0; i < list.count(); ++i) {
    auto* item = new SelDevItem(lv1);
    item->setText(kNameColumn, qs(list.textAt(i)));
    TCP11Slot* slot = tokenSlotAt(list, i);
    if (simpleMode_ || slot == nullptr) continue;
    // The item stores a bare pointer and does not own the slot; the list the slot came from has to
    // keep it alive while the row exists.
    item->setData(kNameColumn, kSlotRole, QVariant::fromValue(slot));
    item->setText(kTitleColumn, qs(tokenSlotLabel(*slot)));
    item->setText(kSerialColumn, qs(tokenSlotSerial(*slot)));
  }
}

// An empty reader hides the refresh again.
void TSelDevForm::setListReader(TDeviceListReader reader) {
  reader_ = std::move(reader);
  const bool offered = static_cast<bool>(reader_);
  actRefresh->setVisible(offered);
  btnRefresh->setVisible(offered);
}

// The reader runs inside this call, so in chooseDevice the labels are read before the dialog is
// shown.
void TSelDevForm::setLabelReader(TDeviceLabelReader reader) {
  labelReader_ = std::move(reader);
  showLabels();
}

// Does nothing in full mode, where fillList takes labels from the slots. Labels are matched to
// rows by index, so the rows must not be reordered between collecting the names and writing the
// texts.
void TSelDevForm::showLabels() {
  if (!simpleMode_ || !labelReader_) return;
  TCStringList names;
  for (int i = 0; i < lv1->topLevelItemCount(); ++i) names.add(u8(lv1->topLevelItem(i)->text(kNameColumn)));
  const std::vector<TCString> labels = labelReader_(names);
  bool any = false;
  for (int i = 0; i < lv1->topLevelItemCount() && i < static_cast<int>(labels.size()); ++i) {
    lv1->topLevelItem(i)->setText(kTitleColumn, qs(labels[static_cast<size_t>(i)]));
    any |= !labels[static_cast<size_t>(i)].isEmpty();
  }
  // The label column appears if at least one label is known: "" and "Main" give two columns, ""
  // and "" give one.
  lv1->setColumnCount(any ? 2 : 1);
  lv1->header()->resizeSections(QHeaderView::ResizeToContents);
}

// The chosen name is saved first because clear() deletes the items. Reading comes before clearing,
// so the old rows stay visible meanwhile. The rows go before refreshed_ is replaced, so none is
// left pointing at a slot of the previous list.
void TSelDevForm::actRefreshExecute() {
  if (!reader_) return;
  const TCString chosen = selectedName();
  TCStringList fresh;
  reader_(fresh);
  lv1->clear();
  refreshed_ = fresh;
  fillList(refreshed_);
  showLabels();
  sortItems();
  if (simpleMode_) lv1->header()->resizeSections(QHeaderView::ResizeToContents);
  if (!chosen.isEmpty()) {
    const auto found = lv1->findItems(qs(chosen), Qt::MatchExactly, kNameColumn);
    if (!found.isEmpty()) {
      // Both are needed: selectedName reads the selection, while the delegate and the search
      // buttons go by the current item.
      found.front()->setSelected(true);
      lv1->setCurrentItem(found.front());
      lv1->scrollToItem(found.front());
    }
  }
  // The list takes the focus back from the button: the choice shows as the
  // current one and Enter takes it.
  lv1->setFocus();
  // If the chosen device is gone, nothing is selected and the actions become disabled.
  updateActions();
}

TCString TSelDevForm::selectedName() const {
  const auto items = lv1->selectedItems();
  return items.size() == 1 ? u8(items.front()->text(kNameColumn)) : TCString();
}

// A row without a stored slot yields null, as an unset item value converts to a null pointer.
TCP11Slot* TSelDevForm::selectedSlot() const {
  const auto items = lv1->selectedItems();
  return items.size() == 1 ? items.front()->data(kNameColumn, kSlotRole).value<TCP11Slot*>() : nullptr;
}

// The buttons are not bound to the actions, so both have to be switched together.
void TSelDevForm::updateActions() {
  const bool one = lv1->selectedItems().size() == 1;
  act1->setEnabled(one);
  actInfo->setEnabled(one);
  btn1->setEnabled(one);
  btnInfo->setEnabled(one);
}

// The name is taken here because widgets belong to the GUI thread. The work fills reason by
// reference, so this relies on runLongWork returning only when the work is done.
bool TSelDevForm::selectionAccepted() {
  if (simpleMode_ || !checkOnSelect_) return true;
  const TCString name = selectedName();
  TCString reason;
  // The token is read off the GUI thread; a PKCS#11 call has no Cancel.
  runLongWork(trText("Проверка содержимого HSM-токена"), false, [&] { reason = checkToken(name.c_str()); });
  if (reason.isEmpty()) return true;
  // The reason goes in as an argument, not as the format, because a token name inside it may
  // contain a percent sign.
  VY_HLogFmtText(vyrc::kOperationFailed, "%s", reason.c_str());
  showMessageView(qs(reason), mkError, msgButton(mbOK));
  return false;
}

// A refused token leaves the dialog open for another choice.
void TSelDevForm::act1Execute() {
  if (lv1->selectedItems().size() != 1) return;
  if (!selectionAccepted()) return;
  accept();
}

void TSelDevForm::actInfoExecute() {
  const TCString name = selectedName();
  if (name.isEmpty()) return;
  TCXCertsChain chain;
  uint32_t rc = 0;
  runLongWork(trText("Загрузка сертификатов из HSM-токена"), false,
              [&] { rc = loadTokenCerts(name.c_str(), &chain); });
  if (vyIsError(rc) || chain.getCount() == 0) {
    showMessageView(trText("Ошибка загрузки списка сертификатов из выбранного токена!"), mkError, msgButton(mbOK));
    return;
  }
  // chain is a local, so the viewer must not keep the reference after it returns.
  if (gCertificatesViewer) gCertificatesViewer(this, chain);
}

// The search does not wrap, and without a match the selection stays as it was. Both sides are
// lowercased, so case is ignored.
void TSelDevForm::search(int from, int step) {
  const QString needle = hst1->currentText().toLower();
  if (needle.isEmpty()) return;
  const int n = lv1->topLevelItemCount();
  // The title column first, then the name, then the serial; absent columns are skipped.
  const int columns[] = {kTitleColumn, kNameColumn, kSerialColumn};
  // Rows are the outer loop, so the nearest matching row wins: going forward, a serial match in
  // row 1 beats a title match in row 2. A start of -1 or n ends the loop at once.
  for (int i = from; i >= 0 && i < n; i += step) {
    QTreeWidgetItem* item = lv1->topLevelItem(i);
    for (int c : columns) {
      if (c >= lv1->columnCount()) continue;
      if (item->text(c).toLower().contains(needle)) {
        lv1->clearSelection();
        item->setSelected(true);
        lv1->setCurrentItem(item);
        lv1->scrollToItem(item);
        // The delegate fills whole rows, so the viewport is repainted to clear the previous
        // current row as well.
        lv1->viewport()->update();
        return;
      }
    }
  }
}

// Starts at row 0 on each edit, so a longer text can still match the row already found.
void TSelDevForm::hst1Change() { search(0, 1); }

// Starts one past the current row, otherwise the same match would be found again; from the last
// row there is nothing left to look at.
void TSelDevForm::searchForward() {
  QTreeWidgetItem* cur = lv1->currentItem();
  search(cur ? lv1->indexOfTopLevelItem(cur) + 1 : 0, 1);
}

// With no current row it starts from the last one; in an empty list that is -1, which finds
// nothing.
void TSelDevForm::searchBackward() {
  QTreeWidgetItem* cur = lv1->currentItem();
  search(cur ? lv1->indexOfTopLevelItem(cur) - 1 : lv1->topLevelItemCount() - 1, -1);
}

// Clicking column 2 twice gives (2, 1), then (2, -1); a click on column 0 then gives (0, 1).
void TSelDevForm::lv1ColumnClick(int column) {
  if (column == gSortColumn) {
    gSortDirection = -gSortDirection;
  } else {
    gSortColumn = column;
    gSortDirection = 1;
  }
  sortItems();
}

void TSelDevForm::sortItems() {
  // The shared column may come from a full dialog, say 2, while this list has one column; the rows
  // then keep their present order.
  if (gSortColumn >= lv1->columnCount()) return;
  // The items compare themselves with the process-wide state; the view's own
  // order is always ascending by that comparison.
  lv1->sortItems(gSortColumn, Qt::AscendingOrder);
}

// Returns the first reason found. It runs off the GUI thread when called from selectionAccepted,
// so it must not touch widgets.
TCString checkToken(const char* tokenName) {
  TCString reason;
  const char* name = tokenName ? tokenName : "";
  // This setting replaces the certificate checks below: the branch always returns, and only a
  // result of 0 accepts the token.
  if (getCFGMacroValue("onlyEmptyTokens") == "yes") {
    const uint32_t rc = isTokenEmpty(name, nullptr);
    if (rc == p11rc::kTokenHoldsKeys) {
      reason.printf(vlmTranslateString("Выбранный HSM-токен %s уже содержит ключи, сгенерированые другой "
                                       "программой/системой! "),
                    name);
    } else if (rc != 0) {
      reason.printf(vlmTranslateString("Ошибка загрузки данных HSM-токена %s!"), name);
    }
    return reason;
  }
  TCXCertsChain chain;
  // An empty chain is refused here, which is what allows at(0) below. Only that first certificate
  // is judged.
  if (vyIsError(loadTokenCerts(name, &chain)) || chain.getCount() == 0) {
    reason.printf(vlmTranslateString("Ошибка загрузки сертификата из выбранного HSM-токена %s!"), name);
    return reason;
  }
  TVyX509* cert = chain.at(0);
  const unsigned disabled = getGlobalIntValue("disabledTknCertFlags");
  // One shared bit is enough to refuse: mask 6 with flags 5 gives 4, refused; with flags 9 it
  // gives 0, accepted. A mask of 0 turns the check off.
  if (disabled != 0 && (disabled & cert->getFlags()) != 0) {
    reason.printf(vlmTranslateString("Выбранный HSM-токен %s содержит сертификат ключей владельца '%s',обладающий "
                                     "недопустимыми для текущей программы полномочиями! "),
                  name, cert->commonName().c_str());
    return reason;
  }
  const TCString allowed = getCFGMacroValue("tknCertProfile");
  TCXProfileDescriptor* profile = cert->profile();
  // The profile's name is looked for inside the setting, not the reverse: "Client,Server" admits
  // profile "server" and refuses "Root". With no setting or no profile this check is skipped.
  if (!allowed.isEmpty() && profile != nullptr &&
      !QString::fromUtf8(allowed.c_str()).contains(QString::fromStdString(profile->name()), Qt::CaseInsensitive)) {
    reason.printf(vlmTranslateString("Выбранный HSM-токен %s содержит сертификат профиля '%s',недопустимого для "
                                     "текущей программы!"),
                  name, profile->name().c_str());
  }
  return reason;
}

int readDeviceList(const char* name, TCStringList& list) {
  int found = 0;
  runLongWork(trText("Поиск подключенных носителей"), false, [&] { found = VyX_GetDevicesList(name, list, 0); });
  return found;
}

std::vector<TCString> readDeviceLabels(const TCStringList& names) {
  std::vector<TCString> labels;
  runLongWork(trText("Поиск подключенных носителей"), false, [&] { labels = tokenLabelsOfDevices(names); });
  return labels;
}

int rereadDeviceList(const char* name, TCStringList& list) {
  // A null name and an empty one both give kind 0.
  const char kind = name != nullptr ? name[0] : 0;
  int found = 0;
  runLongWork(trText("Поиск подключенных носителей"), false, [&] {
    // A module that cannot be initialised again has logged why; the list shows what the others have.
    refreshTokenSlots(kind);
    found = VyX_GetDevicesList(name, list, 0);
  });
  return found;
}

bool chooseDevice(const TCStringList& list, TCString& name) {
  // "$A" opens the full, checked list; "A" or an empty name opens the simple one, where
  // selectionAccepted passes any choice.
  const bool simple = name.isEmpty() || name.c_str()[0] != '$';
  TSelDevForm form(list, true, simple);
  // The refresh works from its own copy of the original name, so it keeps reading the same kind of
  // device.
  const TCString source = name;
  form.setListReader([source](TCStringList& fresh) { return rereadDeviceList(source.c_str(), fresh); });
  if (simple) form.setLabelReader(readDeviceLabels);
  // On cancel the caller's name is left unchanged.
  if (form.exec() != QDialog::Accepted) return false;
  name = form.selectedName();
  return true;
}
