/*
 * Shows the program's HSM tokens as rows of a tree and lets the user choose one, or add,
 * initialize, unblock, view, export and remove them. Each row carries a raw pointer to its
 * descriptor in the shared hsmTokenList(), so an entry's row has to go before the entry does. User
 * commands are QActions, and the buttons and the context menu only reflect them. Token calls run
 * through onToken, which hands results back in captured locals, while messages and widget updates
 * stay outside the work lambdas. List changes are saved as they happen, so cancelling the dialog
 * does not undo them. selectHSMToken drives it in a fixed order: load the list, setup, exec, then
 * read the selection while the form still exists.
 */
#include "ctxviewer/app/THSMTokensForm.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstring>
#include <functional>
#include <memory>

#include "core/common/cfg_macros.h"
#include "core/common/result_codes.h"
#include "core/common/token_result_codes.h"
#include "core/container/keys_context.h"
#include "core/x509/certs_chain.h"
#include "ctxviewer/app/ObjectDialogs.h"
#include "ctxviewer/app/TChainViewForm.h"
#include "ctxviewer/app/THsmTokenPropsDlg.h"
#include "ctxviewer/app/THsmTokenUnlockDlg.h"
#include "ctxviewer/app/TSelDevForm.h"
#include "ctxviewer/app/token_choice.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/framework/ProgressForm.h"
#include "ctxviewer/framework/TCCompStorage.h"
#include "ctxviewer/framework/qtext.h"
#include "p11/admin/p11_token_admin.h"
#include "rtl/TCStringList.h"
#include "rtl/log.h"
#include "rtl/messages.h"
#include "rtl/password.h"
#include "rtl/timeutil.h"

namespace {
namespace hsmform {

// These indexes must keep the order of the header labels set in the constructor. The name column
// also holds the descriptor pointer under Qt::UserRole.
constexpr int kNameColumn = 0;
constexpr int kLabelColumn = 1;
constexpr int kSerialColumn = 2;
constexpr int kDateColumn = 3;

QString fmt(const char* source, ...) RTL_PRINTF(1, 2);
// The source text is translated first and formatted afterwards, so a translation has to keep the
// same conversions in the same order as the arguments.
QString fmt(const char* source, ...) {
  va_list ap;
  va_start(ap, source);
  TCString text;
  text.vprintf(vlmTranslateString(source), ap);
  va_end(ap);
  return qs(text);
}


// Token work runs off the GUI thread under the progress window; a PKCS#11
// call cannot be abandoned half-way, so the window has no Cancel.
void onToken(const char* text, const std::function<void()>& work) { runLongWork(trText(text), false, work); }

// An entry in the list view's items.
TCHSMTokenDescriptor* entryOf(const QTreeWidgetItem* item) {
  // The pointer travels through QVariant as an integer and is not owned by the row; it is good
  // only while the descriptor stays in the token list.
  return item != nullptr ? reinterpret_cast<TCHSMTokenDescriptor*>(item->data(kNameColumn, Qt::UserRole).value<quintptr>())
                         : nullptr;
}

// The selected row is drawn on the program's selection colour (BGR 15260364).
class SelectedRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt(option);
    if ((opt.state & QStyle::State_Selected) != 0) {
      painter->fillRect(opt.rect, colorFromBGR(15260364));
      // With the flag cleared the base delegate paints the cell as unselected, so the style's own
      // highlight does not cover the colour just filled in. The work is done on a copy because the
      // option comes in const.
      opt.state &= ~QStyle::State_Selected;
    }
    QStyledItemDelegate::paint(painter, opt, index);
  }
};

// The button runs the action and follows its text, state and visibility.
void bindButton(QPushButton* button, QAction* action) {
  button->setText(action->text());
  QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
  // Only enabled state and visibility are carried over on later changes; the caption is copied
  // once above, so it has to be set on the action before binding.
  auto sync = [button, action] {
    button->setEnabled(action->isEnabled());
    button->setVisible(action->isVisible());
  };
  QObject::connect(action, &QAction::changed, button, sync);
  QObject::connect(action, &QAction::visibleChanged, button, sync);
  // The signals report changes only, so the first call copies what was set before binding, such as
  // actList being hidden.
  sync();
}

}  // namespace hsmform
}  // namespace

THSMTokensForm::THSMTokensForm(QWidget* owner)
    : QDialog(owner != nullptr ? owner : activeOrMainForm()), tokens_(&hsmTokenList()) {
  using namespace hsmform;
  setObjectName("HSMTokensForm");
  setWindowTitle(trText("Работа с HSM-токенами"));
  auto* layout = new QVBoxLayout(this);

  // The object name matters beyond styling: action() finds an action by it. The form is the parent
  // and so deletes the action.
  auto makeAction = [this](const char* name, const char* caption) {
    auto* a = new QAction(trText(caption), this);
    a->setObjectName(name);
    return a;
  };
  actOk = makeAction("actOk", "Выбрать");
  actCancel = makeAction("actCancel", "Отменить");
  actAdd = makeAction("actAdd", "Добавить");
  actDelete = makeAction("actDelete", "Удалить");
  actInitialize = makeAction("actInitialize", "Инициализировать");
  actView = makeAction("actView", "Просмотреть");
  actResetPin = makeAction("actResetPin", "Разблокировать");
  actExport = makeAction("actExport", "Сформировать реестр");
  actCloseAll = makeAction("actCloseAll", "Сбросить");
  actCloseAll->setToolTip(trText("Закрыть все активные сессии на HSM-модуле"));
  actNew = makeAction("actNew", "Создать");
  actNew->setVisible(false);
  actList = makeAction("actList", "Список");
  actList->setVisible(false);

  alv1 = new QTreeWidget(this);
  alv1->setObjectName("alv1");
  alv1->setRootIsDecorated(false);
  alv1->setSelectionBehavior(QAbstractItemView::SelectRows);
  alv1->setSelectionMode(QAbstractItemView::SingleSelection);
  alv1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  alv1->setAllColumnsShowFocus(true);
  alv1->setHeaderLabels(
      {trText("Имя носителя"), trText("Название"), trText("Серийный №"), trText("Дата модификации")});
  alv1->setColumnWidth(kNameColumn, 160);
  alv1->setColumnWidth(kLabelColumn, 140);
  alv1->setColumnWidth(kSerialColumn, 120);
  alv1->setItemDelegate(new SelectedRowDelegate(alv1));
  // Rows move by themselves when a text in the sort column changes, so the code keeps item
  // pointers and not row numbers. Cells hold strings and compare as text: serial "10" sorts before
  // "9".
  alv1->setSortingEnabled(true);
  alv1->sortByColumn(kSerialColumn, Qt::AscendingOrder);
  alv1->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(alv1, 1);

  pnl3 = new QWidget(this);
  pnl3->setObjectName("pnl3");
  auto* manage = new QHBoxLayout(pnl3);
  manage->setContentsMargins(0, 0, 0, 0);
  // The panel must already have its layout, since the button is added through panel->layout().
  // Button order on screen is the order of these calls.
  auto makeButton = [this](QWidget* panel, const char* name, QAction* action) {
    auto* b = new QPushButton(panel);
    b->setObjectName(name);
    bindButton(b, action);
    panel->layout()->addWidget(b);
    return b;
  };
  btnAdd = makeButton(pnl3, "btnAdd", actAdd);
  // Go by the action and not by the button's name here: btnChange runs actView and btnView runs
  // actInitialize.
  btnChange = makeButton(pnl3, "btnChange", actView);
  btnView = makeButton(pnl3, "btnView", actInitialize);
  btnClear = makeButton(pnl3, "btnClear", actDelete);
  btnResetPin = makeButton(pnl3, "btnResetPin", actResetPin);
  btnClear1 = makeButton(pnl3, "btnClear1", actList);
  manage->addStretch(1);
  layout->addWidget(pnl3);

  pnl2 = new QWidget(this);
  pnl2->setObjectName("pnl2");
  auto* bottom = new QHBoxLayout(pnl2);
  bottom->setContentsMargins(0, 0, 0, 0);
  // A stretch placed before the buttons pushes them to the right; pnl3 adds its stretch last and
  // keeps them on the left.
  bottom->addStretch(1);
  btnOk = makeButton(pnl2, "btnOk", actOk);
  btnOk->setDefault(true);
  btnCancel = makeButton(pnl2, "btnCancel", actCancel);
  layout->addWidget(pnl2);

  pm1 = new QMenu(this);
  pm1->setObjectName("pm1");
  pm1->addAction(actOk);
  pm1->addSeparator();
  pm1->addAction(actAdd);
  pm1->addAction(actView);
  pm1->addAction(actInitialize);
  pm1->addAction(actCloseAll);
  pm1->addSeparator();
  pm1->addAction(actDelete);
  pm1->addSeparator();
  pm1->addAction(actExport);
  // The requested point is in viewport coordinates for a scroll area, so it is mapped through the
  // viewport; mapping through alv1 itself would shift the menu by the header's height.
  connect(alv1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { pm1->popup(alv1->viewport()->mapToGlobal(at)); });

  connect(actOk, &QAction::triggered, this, &THSMTokensForm::actOkExecute);
  connect(actCancel, &QAction::triggered, this, &QDialog::reject);
  connect(actAdd, &QAction::triggered, this, &THSMTokensForm::actAddExecute);
  connect(actDelete, &QAction::triggered, this, &THSMTokensForm::actDeleteExecute);
  connect(actInitialize, &QAction::triggered, this, &THSMTokensForm::actInitializeExecute);
  connect(actView, &QAction::triggered, this, &THSMTokensForm::actViewExecute);
  connect(actResetPin, &QAction::triggered, this, &THSMTokensForm::actResetPinExecute);
  connect(actExport, &QAction::triggered, this, &THSMTokensForm::actExportExecute);
  connect(actCloseAll, &QAction::triggered, this, &THSMTokensForm::actCloseAllExecute);
  connect(actNew, &QAction::triggered, this, &THSMTokensForm::actNewExecute);
  connect(actList, &QAction::triggered, this, &THSMTokensForm::actListExecute);
  // Selection is the only thing that enables the per-token actions, so this one signal keeps them,
  // and through them the buttons, up to date.
  connect(alv1, &QTreeWidget::itemSelectionChanged, this, &THSMTokensForm::updateActions);
  // A double click chooses while the choice buttons are shown, else views.
  connect(alv1, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (!pnl2->isHidden()) actOkExecute();
    else actViewExecute();
  });

  cmpstrg1 = new TCCompStorage(this);
  cmpstrg1->setProperty("RegKey", QString("Software\\Velmar\\VyX509"));
  cmpstrg1->setProperty("ValueName", QString(TCCompStorage::kFormNameMarker));
  cmpstrg1->setProperty("StorePosition", true);
  // No row is selected yet, so this starts the per-token actions disabled.
  updateActions();
  resize(600, 320);
}

THSMTokensForm::~THSMTokensForm() = default;

// Returns null for a name that no child action has.
QAction* THSMTokensForm::action(const char* name) const { return findChild<QAction*>(name); }

// The mode has no field of its own: it is whatever setup() gave actInitialize. Until setup() runs
// the action has its default visibility, which reads as management mode.
bool THSMTokensForm::managementMode() const { return actInitialize->isVisible(); }

// Call it before showing the form. Hiding pnl3 removes the management buttons, and hiding the
// three actions also takes them out of the context menu, which does not depend on the panel. A
// null presetLabel is stored as an empty string, meaning no preset.
void THSMTokensForm::setup(bool management, const char* presetLabel) {
  fillList();
  pnl3->setVisible(management);
  actAdd->setVisible(management);
  actDelete->setVisible(management);
  actInitialize->setVisible(management);
  presetLabel_ = presetLabel != nullptr ? presetLabel : "";
}

void THSMTokensForm::fillList() {
  // This destroys the rows only; the descriptors belong to the shared list.
  alv1->clear();
  for (TCHSMTokenDescriptor* entry : *tokens_) showToken(entry);
  updateActions();
}

// Serves both for adding and refreshing: without an item it appends a row, with one it rewrites
// that row in place, so a refresh keeps the selection. A null entry gives null and adds nothing.
QTreeWidgetItem* THSMTokensForm::showToken(TCHSMTokenDescriptor* entry, QTreeWidgetItem* item) {
  using namespace hsmform;
  if (entry == nullptr) return nullptr;
  if (item == nullptr) item = new QTreeWidgetItem(alv1);
  item->setText(kNameColumn, qs(entry->tokenName));
  item->setText(kLabelColumn, qs(entry->nick));
  item->setText(kSerialColumn, qs(entry->serial));
  item->setText(kDateColumn, qs(dateTimeStr(static_cast<time_t>(entry->modifyDate))));
  // The empty icon is set on purpose, because a refreshed row may still show a warning from before
  // the flag was dropped.
  item->setIcon(kNameColumn, (entry->flags & kHsmTokenCriticalKeys) != 0
                                 ? style()->standardIcon(QStyle::SP_MessageBoxWarning)
                                 : QIcon());
  item->setData(kNameColumn, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(entry)));
  return item;
}

// Compares descriptor addresses, not names, so a copy of an entry is not found. Returns null when
// no row shows the entry.
QTreeWidgetItem* THSMTokensForm::itemOf(const TCHSMTokenDescriptor* entry) const {
  for (int i = 0; i < alv1->topLevelItemCount(); ++i)
    if (hsmform::entryOf(alv1->topLevelItem(i)) == entry) return alv1->topLevelItem(i);
  return nullptr;
}

TCHSMTokenDescriptor* THSMTokensForm::selectedEntry() const {
  const auto items = alv1->selectedItems();
  return items.size() == 1 ? hsmform::entryOf(items.front()) : nullptr;
}

// The old selection is dropped before the null check, so an entry without a row leaves nothing
// selected and the per-token actions disabled.
void THSMTokensForm::selectEntry(const TCHSMTokenDescriptor* entry) {
  QTreeWidgetItem* item = itemOf(entry);
  alv1->clearSelection();
  if (item == nullptr) return;
  item->setSelected(true);
  alv1->setCurrentItem(item);
  alv1->scrollToItem(item);
}

void THSMTokensForm::updateActions() {
  const bool one = alv1->selectedItems().size() == 1;
  // actAdd, actExport and actCancel are left out because they work without a selected row.
  for (QAction* a : {actDelete, actInitialize, actView, actOk, actResetPin, actCloseAll}) a->setEnabled(one);
}

// Takes over the entry: after the insert it belongs to the list and the caller must not delete it.
// Remembering its name in lastToken_ keeps actOkExecute from offering to initialize a token that
// was written a moment ago.
void THSMTokensForm::appendEntry(TCHSMTokenDescriptor* entry) {
  lastToken_ = entry->tokenName;
  tokens_->insert(entry);
  tokens_->save(true);
  showToken(entry);
  selectEntry(entry);
}

// Returns 0 when initialization may go on and any other code when it must stop; the user has been
// told or asked by then, so callers show nothing more. The checks run from hard refusals to
// questions, and the first one that applies decides.
uint32_t THSMTokensForm::checkBeforeInit(TCHSMTokenDescriptor* entry) {
  using namespace hsmform;
  TCString keyId;
  uint32_t rc = 0;
  hsmform::onToken("Проверка содержимого HSM-токена", [&] { rc = isTokenEmpty(entry->tokenName, &keyId); });
  if (rc == 0) return 0;
  // A failed check stops the initialization too: a token whose content could not be read is not
  // treated as empty.
  if (rc != p11rc::kTokenHoldsKeys) {
    showMessageView(fmt("Контроль наличия ключей на HSM-токене '%s': %s!", entry->tokenName, vyMessageByCode(rc)),
                    mkError, msgButton(mbOK));
    return rc;
  }
  // With this setting at "yes" any token holding keys is refused outright, before its keys are
  // looked up and without a question.
  if (getCFGMacroValue("onlyEmptyTokens") == "yes") {
    showMessageView(fmt("Выбранный HSM-токен %s уже содержит ключи, сгенерированые другой программой/системой! ",
                        entry->tokenName),
                    mkError, msgButton(mbOK));
    return vyrc::kCancelled;
  }
  TCString commonName;
  TCString caption;
  // The lookup by the found key's id gives three outcomes: above 0 refuses, 0 asks with the
  // certificate's owner named, and below 0 goes on to the entry's own flags. For example, with -1
  // and no critical flag the user gets the last, general question.
  const int verdict = lookupObjectStatus(keyId.c_str(), &commonName, &caption);
  if (verdict > 0) {
    showMessageView(fmt("HSM-токен '%s' содержит действующие ключи %s '%s', и на данном этапе не может быть "
                        "инициализирован!",
                        entry->tokenName, caption.c_str(), commonName.c_str()),
                    mkError, msgButton(mbOK));
    return vyrc::kCancelled;
  }
  const unsigned yesNo = msgButton(mbYes) | msgButton(mbNo);
  if (verdict == 0) {
    const int answer = showMessageView(
        fmt("Программа обнаружила действующий сертификат %s '%s', который соответсвует найденным ключам HSM-токена "
            "'%s'. Инициализация данного носителя приведет к потере соответствующих личных ключей. Выполнить "
            "инициализацию все равно?",
            caption.c_str(), commonName.c_str(), entry->tokenName),
        mkWarning, yesNo);
    return answer == mrYes ? 0 : vyrc::kCancelled;
  }
  if ((entry->flags & kHsmTokenCriticalKeys) != 0) {
    QString text = fmt("HSM-токен '%s' содержит действующие ключи, утеря которых критична для функционрования системы",
                       entry->tokenName);
    // The same critical keys are an outright refusal while the choice buttons are shown, and a
    // warning the user may override when that panel is hidden.
    if (!pnl2->isHidden()) {
      showMessageView(text + trText(", и на данном этапе не может быть инициализирован!"), mkError, msgButton(mbOK));
      return vyrc::kCancelled;
    }
    return showMessageView(text + trText(".\nВыполнить инициализацию токена?"), mkWarning, yesNo) == mrYes
               ? 0
               : vyrc::kCancelled;
  }
  return showMessageView(fmt("HSM-токен '%s' содержит ключи, которые были сгенерированы ранее, возможно в другой "
                             "системе.\nВыполнить инициализацию токена(обнаруженные ключи будут утеряны)?",
                             entry->tokenName),
                         mkWarning, yesNo) == mrYes
             ? 0
             : vyrc::kCancelled;
}

// Lets the user edit the entry's properties and enter the administrator password, repeating until
// the name is free or the dialog is cancelled. On true the entry has the new values and
// adminPassword is filled, and the caller has to wipe it; on false the entry is unchanged.
bool THSMTokensForm::editTokenProps(TCHSMTokenDescriptor* entry, TCSecret& adminPassword) {
  // The dialog works on this copy, so a cancel needs no undoing. It is declared before the dialog
  // because the dialog is given its address and must be destroyed first.
  TCHSMTokenDescriptor copy(*entry);
  THsmTokenPropsDlg dialog(&copy, this);
  for (;;) {
    if (dialog.exec() != QDialog::Accepted) {
      dialog.clearPasswords();
      return false;
    }
    copy.setNick(dialog.slotName().c_str());
    adminPassword = dialog.adminPassword();
    bool taken = false;
    // The name must be unique without regard to case: "Main" is refused when "MAIN" is listed. The
    // entry itself is skipped so that a listed token can keep its name; a new entry is not in the
    // list yet and is compared with them all.
    for (const TCHSMTokenDescriptor* other : *tokens_)
      if (other != entry && TCString(other->nick).equalsIC(copy.nick)) taken = true;
    if (taken) {
      // The password was already taken from the dialog, so it is cleared before the next round
      // instead of lingering while the dialog is open again.
      adminPassword.wipe();
      showMessageView(hsmform::fmt("HSM-токен с именем '%s' уже присутсвует в списке!", copy.nick), mkError,
                      msgButton(mbOK));
      continue;
    }
    dialog.clearPasswords();
    *entry = copy;
    return true;
  }
}

// Asks for the properties, writes the token, then reads the descriptor back from the slot. A
// cancel returns before the token is touched. If writing fails the entry already has the edited
// name, so the callers undo that: initializeToken puts the old name back, and the others delete
// their new entry.
uint32_t THSMTokensForm::initToken(TCHSMTokenDescriptor* entry, TCP11Slot& slot, TCString& errorText) {
  TCSecret admin;
  if (!editTokenProps(entry, admin)) return vyrc::kCancelled;
  uint32_t rc = 0;
  hsmform::onToken("Инициализация HSM-токена", [&] {
    rc = writeNewToken(slot, admin, entry->nick, errorText);
    if (rc != 0) return;
    TCHSMTokens::fromSlot(*entry, slot);
    // Set after fromSlot, which fills the same descriptor, so that the time of this initialization
    // is what remains.
    entry->modifyDate = static_cast<int64_t>(u_time());
  });
  admin.wipe();
  return rc;
}

// Wraps initToken for the callers that need only yes or no: a cancel is silent, while other
// failures show the failed step together with the slot's last error. The slot must therefore still
// be open when this runs.
bool THSMTokensForm::initTokenWithDialog(TCHSMTokenDescriptor* entry, TCP11Slot& slot) {
  TCString errorText;
  const uint32_t rc = initToken(entry, slot, errorText);
  if (rc == 0) return true;
  if (rc == vyrc::kCancelled) return false;
  showMessageView(hsmform::fmt("%s: '%s!'", errorText.c_str(), tokenSlotLastError(slot).c_str()), mkError,
                  msgButton(mbOK));
  return false;
}

bool THSMTokensForm::initializeToken(TCHSMTokenDescriptor* entry) {
  if (checkBeforeInit(entry) != 0) return false;
  // A real copy is needed, because the preset and the dialog both overwrite entry->nick.
  const TCString keptLabel(entry->nick);
  if (!presetLabel_.isEmpty()) entry->setNick(presetLabel_.c_str());
  TP11SlotOwner slot;
  uint32_t opened = 0;
  hsmform::onToken("Подключение к HSM-токену",
                   [&] { opened = openTokenSlot(entry->mediaType, entry->slotId, slot); });
  // The order of the test matters: when opening failed, the slot is not dereferenced. Either
  // failure puts the former name back, since the entry stays in the list.
  if (opened != 0 || !initTokenWithDialog(entry, *slot)) {
    entry->setNick(keptLabel.c_str());
    return false;
  }
  // Done only after success, when tokenName has been read back from the slot, so the later
  // comparison in actOkExecute uses the current name.
  lastToken_ = entry->tokenName;
  QTreeWidgetItem* item = itemOf(entry);
  if (item != nullptr) showToken(entry, item);
  tokens_->save(true);
  return item != nullptr;
}

void THSMTokensForm::actOkExecute() {
  TCHSMTokenDescriptor* entry = selectedEntry();
  if (entry == nullptr) return;
  // The question is for management mode, and only if this token was not the last one initialized
  // or added here. "No" accepts the token as it is; "Yes" accepts it only if the initialization
  // succeeds, otherwise the dialog stays open.
  if (managementMode() && !lastToken_.equals(entry->tokenName)) {
    const int answer =
        showMessageView(hsmform::fmt("Выполнить инициализацию носителя '%s' перед генерацией новых ключей?", entry->nick),
                        mkConfirmation, msgButton(mbYes) | msgButton(mbNo));
    if (answer == mrYes && !initializeToken(entry)) return;
  }
  accept();
}

void THSMTokensForm::actAddExecute() {
  // Declared outside the lambda because the candidates and the chosen slot point into the
  // directory; it has to live until the token is written.
  std::unique_ptr<TCP11SlotDirectory> directory;
  TCStringList candidates;
  // Each slot's token is read here, so the choice list shows what it has read.
  hsmform::onToken("Чтение списка HSM-токенов", [&] {
    directory = std::make_unique<TCP11SlotDirectory>(kHsmMediaType, true);
    for (int i = 0; i < directory->count(); ++i) {
      TCP11Slot* slot = directory->at(i);
      bool listed = false;
      for (const TCHSMTokenDescriptor* e : *tokens_)
        if (e->slotId == tokenSlotId(*slot)) listed = true;
      TCString serial(tokenSlotSerial(*slot));
      // Slots already in the list are left out, and so are those whose serial is blank after
      // trimming.
      if (listed || serial.trim().isEmpty()) continue;
      tokenSlotLabel(*slot);
      candidates.add(tokenSlotTokenName(*slot), 0, slot);
    }
  });
  TCP11Slot* slot = chooseToken(candidates, false);
  if (slot == nullptr) return;
  auto* entry = new TCHSMTokenDescriptor();
  entry->list = tokens_;
  TCHSMTokens::fromSlot(*entry, *slot);
  // A preset of length 1 to 62 replaces the name read from the slot; with a length of 63 it is
  // passed over and the slot's name stays as the dialog's starting value.
  if (presetLabel_.length() >= 1 && presetLabel_.length() <= 62) entry->setNick(presetLabel_.c_str());
  if (checkBeforeInit(entry) != 0 || !initTokenWithDialog(entry, *slot)) {
    // The entry is not in the list yet, so this method still owns it.
    delete entry;
    return;
  }
  // The preset serves one added token only; a later add starts from the name in the slot. After a
  // cancel or failure it is kept for the next try.
  presetLabel_.clear();
  appendEntry(entry);
}

void THSMTokensForm::actDeleteExecute() {
  TCHSMTokenDescriptor* entry = selectedEntry();
  if (entry == nullptr) return;
  if (showMessageView(hsmform::fmt("Удалить HSM-токен '%s' из спика используемых ЦСК?", entry->nick), mkConfirmation,
                      msgButton(mbYes) | msgButton(mbNo)) != mrYes)
    return;
  // Copied because the log line is written after the entry is gone.
  const TCString label(entry->nick);
  hsmform::onToken("Закрытие сессии HSM-токена", [entry] { entry->closeToken(); });
  // The row goes first: it holds the raw pointer, and itemOf and selectedEntry must not come
  // across a freed entry. The keys on the token are not erased here; only its session is closed
  // and its list entry removed.
  delete itemOf(entry);
  tokens_->free(entry);
  if (tokens_->save(true))
    VY_HLogFmtText(0, vlmTranslateString("HSM-токен '%s' исключен из списка используемых ЦСК"), label.c_str());
  updateActions();
}

void THSMTokensForm::actInitializeExecute() {
  if (TCHSMTokenDescriptor* entry = selectedEntry()) initializeToken(entry);
}

void THSMTokensForm::actViewExecute() {
  TCHSMTokenDescriptor* entry = selectedEntry();
  if (entry == nullptr) return;
  TCXCertsChain chain;
  uint32_t rc = 0;
  hsmform::onToken("Загрузка сертификатов из HSM-токена", [&] { rc = loadTokenCerts(entry->tokenName, &chain); });
  // An empty chain is reported like a load error, so the code below can rely on at least one
  // certificate: a single one opens directly, several open as a chain.
  if (vyIsError(rc) || chain.getCount() == 0) {
    showMessageView(trText("Ошибка загрузки списка сертификатов из выбранного токена!"), mkError, msgButton(mbOK));
    return;
  }
  if (chain.getCount() == 1)
    showObject(chain.at(0), false, "Просмотр");
  else
    TChainViewForm::showChain(&chain);
}

// Sets a new user password with the administrator's rights, but only on a token that reports its
// user PIN as locked; the state is read before any password is asked for. The slot is held in the
// outer scope because both pieces of token work use it.
bool THSMTokensForm::resetUserPin(TCHSMTokenDescriptor* entry) {
  TP11SlotOwner slot;
  bool read = false;
  bool locked = false;
  hsmform::onToken("Подключение к HSM-токену", [&] {
    read = openTokenSlot(entry->mediaType, entry->slotId, slot) == 0 && tokenUserPinLocked(*slot, locked);
  });
  if (!read) return false;
  if (!locked) {
    showMessageView(hsmform::fmt("HSM-токен '%s',id:%X, не был блокирован и не нуждается в сбросе пользовательского "
                                 "пароля!",
                                 entry->nick, static_cast<unsigned>(entry->slotId)),
                    mkError, msgButton(mbOK));
    return false;
  }
  TCSecret admin;
  TCSecret fresh;
  if (!askUnlock(entry, admin, fresh)) return false;
  TCString errorText;
  TCString lastError;
  uint32_t rc = 0;
  hsmform::onToken("Разблокирование HSM-токена", [&] {
    TCP11TokenAdmin token;
    rc = token.loginAsAdministrator(*slot, admin);
    if (rc != 0) {
      errorText = vlmTranslateString("Ошибка подключения к HSM-токену");
    } else {
      // Reached only after the administrator login succeeded, so errorText names the one step that
      // failed.
      rc = token.setUserPin(fresh.c_str());
      if (rc != 0) errorText = vlmTranslateString("Ошибка задания пользовательского пароля к HSM-токену");
    }
    // Copied before close() and before the token object leaves the lambda; the message is shown
    // later on the GUI side.
    lastError = token.lastError();
    token.close();
  });
  // Both passwords are wiped before the result is looked at, so the failure path clears them as
  // well.
  admin.wipe();
  fresh.wipe();
  if (rc != 0) {
    showMessageView(hsmform::fmt("%s: '%s!'", errorText.c_str(), lastError.c_str()), mkError, msgButton(mbOK));
    return false;
  }
  entry->modifyDate = static_cast<int64_t>(u_time());
  VY_HLogFmtText(0, vlmTranslateString("Выполнено успешно разблокирование HSM-токена '%s', id:%X"), entry->nick,
                 static_cast<unsigned>(entry->slotId));
  if (QTreeWidgetItem* item = itemOf(entry)) showToken(entry, item);
  return true;
}

void THSMTokensForm::actResetPinExecute() {
  if (TCHSMTokenDescriptor* entry = selectedEntry()) resetUserPin(entry);
}

// Writes one line per listed token, for example "name=T1; caption=Main; serial=0042; slot=3". The
// text comes from the list in memory, so no token is opened.
bool THSMTokensForm::exportList(const TCString& file) {
  TCStringList lines;
  for (const TCHSMTokenDescriptor* e : *tokens_)
    lines.addf("name=%s; caption=%s; serial=%s; slot=%u", e->tokenName, e->nick, e->serial,
               static_cast<unsigned>(e->slotId));
  const int written = lines.saveToFile(file.c_str());
  if (written == lines.count()) return true;
  // A negative result is an error code to convert, while a short count is a write error: with 5
  // lines and 3 written, the user sees kWriteError.
  vyShowErrorMessage(nullptr, written < 0 ? rtlErrorCode(written) : vyrc::kWriteError, RTL_MB_OK,
                     "Ошибка сохранения списка HSM-токенов в файл '%s'", file.c_str());
  return false;
}

void THSMTokensForm::actExportExecute() {
  TCString file;
  if (!saveFileDialog(file, vlmTranslateString("Сформировать реестр"),
                      vlmTranslateString("Текстовые файлы|*.txt|Все файлы|*.*"), "txt"))
    return;
  // The result is not needed, as exportList has already shown its own message on failure.
  exportList(file);
}

void THSMTokensForm::actCloseAllExecute() {
  TCHSMTokenDescriptor* entry = selectedEntry();
  if (entry == nullptr) return;
  hsmform::onToken("Закрытие сессий HSM-токена", [entry] {
    // The slot is opened just for this call and its owner is local to the lambda, so it is
    // released before the progress window ends. The list entry and its row stay as they are.
    TP11SlotOwner slot;
    if (openTokenSlot(entry->mediaType, entry->slotId, slot) == 0) closeAllTokenSessions(*slot);
  });
}

void THSMTokensForm::actNewExecute() {
  std::unique_ptr<TCP11SlotDirectory> directory;
  TCP11Slot* slot = nullptr;
  hsmform::onToken("Поиск заготовки HSM-токена", [&] {
    // Kept outside the lambda because the slot found belongs to it and is written to further down.
    directory = std::make_unique<TCP11SlotDirectory>(kHsmMediaType, false);
    slot = directory->findEmpty();
    if (slot != nullptr) tokenSlotLabel(*slot);
  });
  if (slot == nullptr) {
    showMessageView(trText("Ошибка поиска заготовки HSM-токена!"), mkError, msgButton(mbOK));
    return;
  }
  auto* entry = new TCHSMTokenDescriptor();
  entry->list = tokens_;
  TCHSMTokens::fromSlot(*entry, *slot);
  // There is no checkBeforeInit here, unlike in actAddExecute: the slot comes from findEmpty(). On
  // cancel or failure the entry is still owned here and is deleted.
  if (!initTokenWithDialog(entry, *slot)) {
    delete entry;
    return;
  }
  appendEntry(entry);
}

void THSMTokensForm::actListExecute() {
  TCStringList labels;
  hsmform::onToken("Чтение списка HSM-токенов", [&labels] {
    TCP11SlotDirectory directory(kHsmMediaType, true);
    for (int i = 0; i < directory.count(); ++i) labels.add(tokenSlotLabel(*directory.at(i)));
  });
  TSelDevForm form(labels, false, true, this);
  // The form only displays the labels; its result is not used and the token list does not change.
  form.exec();
}

// Lets the user pick a token and puts its name into deviceName with the prefix "$:", so token "T1"
// gives "$:T1". False means that the list could not be loaded, the dialog was cancelled or no row
// was selected, and deviceName is then unchanged.
bool selectHSMToken(TCString& deviceName, bool management, const char* presetLabel) {
  TCHSMTokens& list = hsmTokenList();
  // The list is shared and loaded only while empty, so a second call reuses the entries already in
  // memory.
  if (list.getCount() == 0 && !list.load(true)) return false;
  THSMTokensForm form;
  form.setup(management, presetLabel);
  if (form.exec() != QDialog::Accepted) return false;
  const TCHSMTokenDescriptor* entry = form.selectedEntry();
  if (entry == nullptr) return false;
  deviceName = TCString::format("$:%s", entry->tokenName);
  return true;
}
