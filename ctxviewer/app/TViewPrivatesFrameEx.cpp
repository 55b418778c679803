/*
 * Adds to the container view an exchange with a registration service, key changes, cleaning of the
 * container and a service menu. The constructor builds the actions, menus and tool bar first,
 * because setting up the service client refreshes them. The settings decide whether that client
 * exists, and its presence switches the same menu slots and tool buttons between sending to the
 * service and saving to a file. updateActions() matches captions, visibility and enabled state to
 * the current object and container. Handlers work on the base frame's CSP object, and several then
 * refresh the pages and show the log lines gathered on the way.
 */
#include "ctxviewer/app/TViewPrivatesFrameEx.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include "api/csp/x509_csp.h"
#include "core/container/keys_context.h"
#include "core/keys/private_evp_key.h"
#include "core/objects/class_table.h"
#include "core/p12template/p12_template.h"
#include "core/profiles/profile_descriptor.h"
#include "core/requests/req_ctx.h"
#include "core/requests/x509_req.h"
#include "core/x509/x509_cert.h"
#include "ctxviewer/model/LogGrabber.h"
#include "ctxviewer/app/ObjectDialogs.h"
#include "ctxviewer/model/TCCtxViewerConfig.h"
#include "ctxviewer/app/TCtxListsViewFrame.h"
#include "ctxviewer/app/TLogGrabViewForm.h"
#include "ctxviewer/app/TNAboutForm.h"
#include "ctxviewer/app/TVyXCViewerConfigForm.h"
#include "ctxviewer/ca/VyX509jCMP_CtxClient.h"
#include "ctxviewer/config/TCUpdateParsDlg.h"
#include "ctxviewer/config/ca_config.h"
#include "ctxviewer/config/ca_texts.h"
#include "ctxviewer/config/system_descriptor.h"
#include "ctxviewer/config/update_now.h"
#include "ctxviewer/framework/FormsTranslation.h"
#include "ctxviewer/framework/GUIStyle.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/framework/ProgressForm.h"
#include "ctxviewer/framework/qtext.h"
#include "ctxviewer/model/ca_service_address.h"
#include "rtl/files.h"
#include "rtl/log.h"
#include "rtl/messages.h"
#include "rtl/translate.h"

namespace {
namespace exframe {

// Compared with getStatus() both when the block action is offered in updateActions() and again
// when it runs in actLockCert(), so the two checks must keep using the same value.
constexpr unsigned kStatusActive = 0x2002;
constexpr int kHoldReason = 6;  // certificateHold
// Size in bytes (16384) of the buffer into which saveRequestFile() fetches a request. A request
// that cannot be fetched into it is skipped there without a message.
constexpr int kRequestFileRoom = 0x4000;
// Passed to the key check in checkAndChangeKeys(), which runs both after a container is opened and
// from the planned key change.
constexpr int kPlannedChangeDays = 14;


// Accepts an object by its class number or by its C++ type, so a request context counts as a
// request even if getClass() returns some other number. Null gives false, which lets callers pass
// currentObject() unchecked.
bool isRequest(TVyX509Base* object) {
  if (object == nullptr) return false;
  const int cls = object->getClass();
  return cls == kVyXClassRequest || cls == kVyXClassSignedRequest || dynamic_cast<TVyX509ReqCtx*>(object) != nullptr;
}

// Tests the class number before the cast, so an object of another class yields null even if it
// derives from TVyX509. Callers treat null as "the current object is not a certificate".
TVyX509* certificateOf(TVyX509Base* object) {
  if (object == nullptr || object->getClass() != kVyXClassCertificate) return nullptr;
  return dynamic_cast<TVyX509*>(object);
}

// Splits a hint at its first bar after translating it whole: "Статус запроса|Получить статус..."
// gives the tool tip "Статус запроса" and puts the rest in the status bar. A hint without a bar
// serves as both texts. Translations therefore have to keep the bar.
void setHint(QAction* action, const char* hint) {
  const QString h = trText(hint);
  action->setToolTip(h.section('|', 0, 0));
  action->setStatusTip(h.contains('|') ? h.section('|', 1) : h);
}

// Has to run again after the settings change, since the mode is set by this call and not read from
// the settings later. The constructor and editSettings() both do so.
void applyDigestMapping(TCCtxViewerConfig& settings) {
  setMDMapMode(settings.flags().has(kViewerAlwaysDstu7564) ? kMDMapAll : kMDMapKObjects);
}

// The text must arrive translated, while the caption is translated here, and a null caption leaves
// the title empty. A result other than mrYes, such as closing the window, counts as a refusal.
bool askYes(const TCString& text, const char* caption) {
  return showMessageViewEx(qs(text), mkConfirmation, msgButton(mbYes) | msgButton(mbNo),
                           caption != nullptr ? trText(caption) : QString()) == mrYes;
}

void infoBox(const TCString& text, const char* caption) {
  showMessageViewEx(qs(text), mkInformation, msgButton(mbOK), caption != nullptr ? trText(caption) : QString());
}

void errorBox(const TCString& text, const char* caption) {
  showMessageViewEx(qs(text), mkError, msgButton(mbOK), caption != nullptr ? trText(caption) : QString());
}

// The libraries whose versions the about box lists, as they lie in the program's folder.
const TNAboutModule kAboutModules[] = {{"Библиотека криптоядра", "libVyX509Core.so"},
                                       {"Библиотека функций регистрации", "libVyX509API.so"},
                                       {"Библиотека PKCS#11-объектов", "libp11Depot.so"},
                                       {"Библиотека криптопровайдера", "velmar_engine.so"},
                                       {"Библиотека служебных функций", "libvyx509rtl.so"},
                                       {nullptr, nullptr}};

}  // namespace exframe
}  // namespace

TViewPrivatesFrameEx::TViewPrivatesFrameEx(QWidget* owner) : TViewPrivatesFrame(owner) {
  buildComponents();
  TCCtxViewerConfig& settings = programViewerConfig();
  // If the settings cannot be loaded, the digest mapping stays as it was, but the client is still
  // set up from what the settings object holds.
  if (settings.loadConfig()) exframe::applyDigestMapping(settings);
  setupCAClient();
  // These three are hidden after setupCAClient() because its updateActions() call sets their
  // visibility itself. Later updates show them again when the current object allows it.
  action("actCheckStatus")->setVisible(false);
  action("actChgKeys")->setVisible(false);
  action("actLockCert")->setVisible(false);
  registerCAFacility();
}

TViewPrivatesFrameEx::~TViewPrivatesFrameEx() {
  // The client was built on the pointer from csp(). Deleting it in this body ends it before the
  // base class destroys its members, among them the embedded CSP object.
  delete caClient_;
  caClient_ = nullptr;
}

// Must run once, after the base constructor, because it looks up the base actions for export,
// import and delete by name and uses them as anchors in the menu and tool bar. The new actions are
// kept under their names too, so other methods reach them through action().
void TViewPrivatesFrameEx::buildComponents() {
  QAction* importHttp = makeAction("actImportCertHTTP", "C использованием службы регистрации",
                                   "Получить сертификат|Загрузить изданные сертификаты со службы регистрации");
  QAction* sendSel = makeAction("actSendSelReq", "Отправить на регистрацию",
                                "Отправить на регистрацию|Отправить отмеченный запрос на службу регистрации");
  QAction* status = makeAction("actCheckStatus", "Статус запроса",
                               "Статус запроса|Получить статус отмеченного запроса на службе регистрации");
  QAction* chgKeys = makeAction("actChgKeys", "Сменить досрочно",
                                "Сменить досрочно|Выполнить досрочную смену отмеченных ключей");
  QAction* addEncode = makeAction("actAddEncodeKey", "Добавить ключи связи",
                                  "Добавить ключи связи|Сгенерировать ключи связи и запрос на их сертификат");
  QAction* lock = makeAction("actLockCert", "Блокировать",
                             "Блокировать|Сформировать запрос на блокирование отмеченного сертификата");
  QAction* updatePars = makeAction("actEditUpdatePars", "Параметры обновления программы",
                                   "Параметры обновления программы");
  QAction* updateNowAction = makeAction("actUpdateNow", "Обновить сейчас", "Обновить программу сейчас");
  QAction* about = makeAction("actAbout", "О программе", "О программе");
  QAction* planned = makeAction("actCheckAndChangeKeys", "Плановая смена ключей",
                                "Плановая смена ключей|Проверить сроки действия ключей и выполнить их плановую смену");
  QAction* config = makeAction("actEditContfig", "Настройки", "Настройки|Настройки программы");
  QAction* sweep = makeAction("actSweep", "Очистить",
                              "Очистить|Удалить из контейнера просроченные ключи и сертификаты");
  QAction* duplicate = makeAction("actDuplicate", "Создать на основе", "");
  duplicate->setVisible(false);
  // actEditUpdatePars() shows this action when its dialog returns a non-zero mode.
  updateNowAction->setVisible(false);

  QAction* exportX509 = action("actExportX509");
  QAction* importSelf = action("actImportSelfCertificate");
  QAction* del = action("actDelete");

  // pm1_ and pm2_ are the drop-downs of the request and certificate buttons. They are built here
  // but attached later, by updateActions() and updateCertificateImportMenu(), when there is a
  // registration client. A button's behaviour on a click depends on whether its menu is attached.
  pm1_ = new QMenu(this);
  pm1_->setObjectName("pm1");
  pm1_->addAction(sendSel);
  pm1_->addAction(exportX509);
  pm2_ = new QMenu(this);
  pm2_->setObjectName("pm2");
  pm2_->addAction(importHttp);
  pm2_->addAction(importSelf);

  // The "Контейнер" menu: the key actions before "Удалить".
  QMenuBar* bar = mainMenu();
  // Takes the first menu of the bar as the container menu, so the base frame must keep it in first
  // place. With an empty bar the pointer stays null, and the methods that rearrange the menu test
  // for that.
  containerMenu_ = bar->actions().isEmpty() ? nullptr : bar->actions().first()->menu();
  if (containerMenu_ != nullptr) {
    QAction* before = del;
    containerMenu_->insertSeparator(before);
    // Inserting before the same fixed action keeps the order of the list: planned change, early
    // change, add keys, sweep, then the separator and the delete action.
    for (QAction* a : {planned, chgKeys, addEncode, sweep}) containerMenu_->insertAction(before, a);
    containerMenu_->insertSeparator(before);
  }
  // Remembers which action now occupies the save slot of the container menu: the plain export
  // action or the submenu's action. buildRequestSaveMenu() needs it to find the slot when it swaps
  // them.
  requestEntry_ = exportX509;
  importSelf->setText(trText("Получить сертификат"));

  serviceMenu_ = bar->addMenu(trText("Сервис"));
  serviceMenu_->setObjectName("mnService");
  serviceMenu_->addAction(config);
  serviceMenu_->addAction(updatePars);
  serviceMenu_->addAction(updateNowAction);
  QAction* style = serviceMenu_->addAction(trText("Стиль... "));
  style->setObjectName("mnStyle");
  QMenu* language = serviceMenu_->addMenu(trText("Язык интерфейса "));
  language->menuAction()->setVisible(false);
  serviceMenu_->addSeparator();
  serviceMenu_->addAction(about);

  // Tool bar: the request button in the place of the save button, then the
  // certificate button, the status, key change, block and sweep buttons.
  QToolBar* tools = toolBar();
  btnRequest_ = new QToolButton(tools);
  btnRequest_->setObjectName("btnExportX509");
  btnRequest_->setText(trText("Передать запрос"));
  // The export action marks the place where both buttons go, so it must still be on the tool bar
  // for the two insertWidget() calls and is removed after them. Removed earlier, it would be no
  // anchor and the buttons would land at the end of the bar.
  tools->insertWidget(exportX509, btnRequest_);
  btnImportCert_ = new QToolButton(tools);
  btnImportCert_->setObjectName("btnImportCert");
  btnImportCert_->setText(trText("Получить сертификат"));
  // Keeps the action that wraps the button: in a QToolBar a widget is shown or hidden through this
  // action, and calling setVisible() on the button itself does not work.
  importSlot_ = tools->insertWidget(exportX509, btnImportCert_);
  importSlot_->setVisible(false);
  tools->removeAction(exportX509);
  tools->addSeparator();
  struct Named {
    QAction* action;
    const char* name;
  };
  for (const Named& n : {Named{status, "btnCheckStatus"}, Named{chgKeys, "btnChgKeys"}}) {
    tools->addAction(n.action);
    if (QWidget* w = tools->widgetForAction(n.action)) w->setObjectName(n.name);
  }
  // Kept in a member so that updateActions() can hide it together with the key change button and
  // leave no stray line on the bar.
  chgKeysSeparator_ = tools->addSeparator();
  for (const Named& n : {Named{lock, "btnLockCert"}, Named{sweep, "tlbtnSweep"}}) {
    tools->addAction(n.action);
    if (QWidget* w = tools->widgetForAction(n.action)) w->setObjectName(n.name);
  }
  if (QWidget* w = tools->widgetForAction(action("PrintAction"))) w->setObjectName("btnPrintAction");
  if (QWidget* w = tools->widgetForAction(del)) w->setObjectName("btnDeleteAction");
  // Both buttons go through a method that decides at the click what to do, so no connection has to
  // change when the registration client appears or goes away.
  connect(btnRequest_, &QToolButton::clicked, this, [this] { requestButtonClicked(); });
  connect(btnImportCert_, &QToolButton::clicked, this, [this] { importButtonClicked(); });

  connect(importHttp, &QAction::triggered, this, [this] { actImportCertHTTP(); });
  connect(sendSel, &QAction::triggered, this, [this] { actSendSelReq(); });
  connect(status, &QAction::triggered, this, [this] { actCheckStatus(); });
  connect(chgKeys, &QAction::triggered, this, [this] { actChgKeys(); });
  connect(addEncode, &QAction::triggered, this, [this] { actAddEncodeKey(); });
  connect(lock, &QAction::triggered, this, [this] { actLockCert(); });
  connect(updatePars, &QAction::triggered, this, [this] { actEditUpdatePars(); });
  connect(updateNowAction, &QAction::triggered, this, [this] { actUpdateNow(); });
  connect(about, &QAction::triggered, this, [this] { actAbout(); });
  connect(planned, &QAction::triggered, this, [this] { actCheckAndChangeKeys(); });
  connect(config, &QAction::triggered, this, [this] { editSettings(); });
  connect(sweep, &QAction::triggered, this, [this] { actSweep(); });
  connect(style, &QAction::triggered, this, [this] { showStyleWindow(); });
}

QAction* TViewPrivatesFrameEx::requestMenuEntry() const { return requestEntry_; }

// The submenu survives a switch back to the plain item, so its existence proves nothing; the test
// is whether its action sits in the container menu at this moment.
QAction* TViewPrivatesFrameEx::importMenuEntry() const {
  return importSubMenu_ != nullptr && containerMenu_ != nullptr &&
                 containerMenu_->actions().contains(importSubMenu_->menuAction())
             ? importSubMenu_->menuAction()
             : action("actImportSelfCertificate");
}

// Gives 0 when the pages are hidden or there is no current page. A page widget without the
// "vyViewer" property also gives 0, because an invalid QVariant converts to 0. isHidden() looks at
// an explicit hide, so a frame not yet on screen can still report its page.
int TViewPrivatesFrameEx::activePage() const {
  if (pages()->isHidden() || pages()->currentWidget() == nullptr) return 0;
  return pages()->currentWidget()->property("vyViewer").toInt();
}

// ---------------------------------------------------------------- settings

void TViewPrivatesFrameEx::setupCAClient() {
  TCCtxViewerConfig& settings = programViewerConfig();
  if (settings.flags().has(kViewerSendRequests)) {
    if (caClient_ == nullptr) caClient_ = new TVyXCspJCMPClient(csp());
    caClient_->setMode(settings.cmpMode);
    caClient_->setBaseURL(caServiceAddressFor(settings.cmpMode, settings.getJCMPAddress(), caServicePath()).c_str());
  } else {
    delete caClient_;
    caClient_ = nullptr;
  }
  // Comes after the client was created or deleted, since its presence decides the form of the save
  // and import items. The tool bar is resized last, when the button texts and visibility are
  // settled.
  updateActions();
  toolBar()->adjustSize();
}

// Returns false both when the dialog is cancelled and when the file cannot be saved. In the second
// case the new settings still take effect for this run, because the digest mapping and the client
// are updated regardless of the save.
bool TViewPrivatesFrameEx::editSettings() {
  TCCtxViewerConfig& settings = programViewerConfig();
  // When the frame is itself the top window, the active or main form becomes the owner of the
  // dialog instead.
  QWidget* owner = window() != this ? window() : activeOrMainForm();
  TVyXCViewerConfigForm form(owner);
  form.loadFromSettings(settings);
  translateComponentProperties(&form);
  if (form.exec() != QDialog::Accepted) return false;
  form.storeToSettings(settings);
  const bool saved = settings.saveConfig();
  exframe::applyDigestMapping(settings);
  setupCAClient();
  return saved;
}

// ------------------------------------------------------------- open, details

unsigned TViewPrivatesFrameEx::openContainer() {
  const unsigned code = TViewPrivatesFrame::openContainer();
  if (vyIsError(code)) return code;
  // The flag describes key generation since this open, so it is cleared after a successful load
  // and before the check, which may itself lead to new keys.
  setKeysGeneratedSinceOpen(false);
  if (getDescriptorBool("app\\flags.startupCheckCtx", true)) return checkAndChangeKeys(false);
  return 0;
}

void TViewPrivatesFrameEx::setDetailsFrame(TCtxListsViewFrame* frame) {
  // Compared before the base call, which takes over the new frame. Setting the same frame again
  // must not reset the slot state below, as its popup menu may already hold the submenu.
  const bool same = frame == detailsFrame();
  TViewPrivatesFrame::setDetailsFrame(frame);
  if (same || frame == nullptr) return;
  frame->bindMenuItem("Status", action("actCheckStatus"));
  frame->bindMenuItem("Change", action("actChgKeys"));
  frame->bindMenuItem("Add Encode", action("actAddEncodeKey"));
  frame->bindMenuItem("ActLock", action("actLockCert"));
  // A new frame comes with its own popup menu, whose save slot starts with the plain export
  // action. The old submenu was created as a child of the previous popup menu and goes with it, so
  // the pointer is dropped and not deleted.
  detailsRequestEntry_ = action("actExportX509");
  detailsRequestSubMenu_ = nullptr;
  updateActions();
}

// ----------------------------------------------------------------- actions

void TViewPrivatesFrameEx::updateActions() {
  TViewPrivatesFrame::updateActions();
  if (pm1_ == nullptr) return;  // the base frame is still being built
  updateCertificateImportMenu();
  TVyX509Base* current = currentObject();
  TVyX509Csp* own = csp();
  // Null stands for no CSP, no container or an empty one, so the lines below need a single test.
  TCBaseUserKeysContext* ctx = own != nullptr && own->hasContainer() && !own->empty() ? own->container() : nullptr;

  QAction* addEncode = action("actAddEncodeKey");
  // Visible while no key agreement keys were generated, and also with no container, where it is
  // normally disabled for want of a current object. actAddEncodeKey() repeats the test before it
  // generates anything.
  addEncode->setVisible(ctx == nullptr || !ctx->alreadyGenerated(kKindAgreementKeys, false));
  addEncode->setEnabled(current != nullptr);

  updateChangeAction(current);
  QAction* chgKeys = action("actChgKeys");
  TVyX509* cert = exframe::certificateOf(current);
  // Blocking is offered for a certificate that is active and not a start one, and while the key
  // change action is visible. isVisible() must therefore be read after updateChangeAction() has
  // run.
  const bool lockable = hasCAClient() && chgKeys->isVisible() && cert != nullptr && !cert->isStart() &&
                        static_cast<unsigned>(cert->getStatus()) == exframe::kStatusActive;
  action("actLockCert")->setVisible(lockable);
  chgKeysSeparator_->setVisible(chgKeys->isVisible());

  QAction* exportX509 = action("actExportX509");
  QAction* sendSel = action("actSendSelReq");
  QAction* status = action("actCheckStatus");
  const bool request = exframe::isRequest(current);
  // With a client and a request as the current object, the save item becomes a submenu with
  // sending and saving, and the button gets its drop-down. In other cases both return to plain
  // saving. The container menu and the details popup each keep their own slot and submenu, so the
  // swap is done once for each.
  if (hasCAClient() && request) {
    if (containerMenu_ != nullptr) buildRequestSaveMenu(containerMenu_, requestEntry_, requestSubMenu_, false);
    if (detailsFrame() != nullptr)
      buildRequestSaveMenu(detailsFrame()->popupMenu(), detailsRequestEntry_, detailsRequestSubMenu_, false);
    btnRequest_->setMenu(pm1_);
    btnRequest_->setPopupMode(QToolButton::MenuButtonPopup);
    btnRequest_->setText(trText("Передать запрос"));
    btnRequest_->setToolTip(trText("Сохранить отмеченный запрос в файл или отправить на регистрацию"));
    exportX509->setText(trText("Сохранить в файл"));
    exframe::setHint(exportX509, "Сохранить отмеченный запрос в виде файла формата PKCS#10 ");
    // Overrides the visibility set by updateCertificateImportMenu(): the status can be asked in
    // the JSON mode of the client and is hidden in its other modes.
    status->setVisible(caClient_->mode() == TVyXCspJCMPClient::kJsonMode);
  } else {
    if (containerMenu_ != nullptr) buildRequestSaveMenu(containerMenu_, requestEntry_, requestSubMenu_, true);
    if (detailsFrame() != nullptr)
      buildRequestSaveMenu(detailsFrame()->popupMenu(), detailsRequestEntry_, detailsRequestSubMenu_, true);
    // As a plain button it saves what the page shows, and says so.
    btnRequest_->setMenu(nullptr);
    btnRequest_->setPopupMode(QToolButton::DelayedPopup);
    btnRequest_->setText(exportX509->text());
    btnRequest_->setToolTip(exportX509->toolTip());
    status->setVisible(false);
  }
  // Save items: nothing to save without a current object.
  btnRequest_->setEnabled(current != nullptr);
  for (QMenu* sub : {requestSubMenu_, detailsRequestSubMenu_})
    if (sub != nullptr) sub->menuAction()->setEnabled(current != nullptr);
  exportX509->setEnabled(current != nullptr);

  // Enabling rules of the actions.
  action("actImportCertHTTP")->setEnabled(own != nullptr && own->hasContainer() && own->reqCount() > 0);
  status->setEnabled(request);
  sendSel->setEnabled(request);
  const bool p1 = pageObject(1) != nullptr, p2 = pageObject(2) != nullptr, p3 = pageObject(3) != nullptr,
             p4 = pageObject(4) != nullptr;
  // Needs an object on page 1, and either page 3 empty or page 2 filled with page 4 empty. For
  // example, pages 1, 2 and 3 filled enable it because page 4 is free; with all four filled, or
  // with page 2 alone, it is disabled.
  action("actCheckAndChangeKeys")->setEnabled(p1 && ((p1 && !p3) || (p2 && !p4)));
  action("actSweep")->setEnabled(p1 || p2 || p3 || !p4);
}

// Hides the action when the container has no active keys, and leaves the decision to the details
// view while that one is active. Otherwise the page decides: page 1 looks at the signing keys,
// page 2 at the key agreement keys.
void TViewPrivatesFrameEx::updateChangeAction(TVyX509Base*) {
  QAction* chgKeys = action("actChgKeys");
  TVyX509Csp* own = csp();
  TCBaseUserKeysContext* ctx = own != nullptr && own->hasContainer() && !own->empty() ? own->container() : nullptr;
  if (ctx == nullptr || ctx->activeKeys().getCount() == 0) {
    chgKeys->setVisible(false);
    return;
  }
  if (detailsFrame() != nullptr && detailsFrame()->viewActive()) {
    detailsFrame()->updateChangeAction(chgKeys);
    return;
  }
  // Both start as true so that a page other than 1 and 2, or no page at all, ends with the action
  // hidden.
  bool active = true, next = true;
  switch (activePage()) {
    case 1:
      active = ctx->activeSignKey() != nullptr;
      next = ctx->newSignKey() != nullptr;
      break;
    case 2:
      active = ctx->activeEncodeKey() != nullptr;
      next = ctx->newEncodeKey() != nullptr;
      break;
    default:
      break;
  }
  // One missing key is enough to show the action: an active key without a successor does, and so
  // does a missing active key. With both present the next key already exists and no change is
  // offered.
  if (active && next) {
    chgKeys->setVisible(false);
    return;
  }
  chgKeys->setVisible(true);
  chgKeys->setText(trText("Сменить ключи"));
  exframe::setHint(chgKeys, "Сменить ключи|Выполнить плановую смену одного или нескольких действующих личных ключей");
}

// Swaps one menu item in place between the plain export action and the submenu. `entry` and
// `subMenu` are the caller's state for this menu and are updated here, so they must be passed as
// the pair that belongs to it. The submenu is created at the first need, owned by the menu, and
// kept for later swaps.
void TViewPrivatesFrameEx::buildRequestSaveMenu(QMenu* menu, QAction*& entry, QMenu*& subMenu, bool plain) {
  if (menu == nullptr || entry == nullptr) return;
  QAction* exportX509 = action("actExportX509");
  if (plain) {
    // Required, not just a shortcut: with the slot already in the wanted form, the item would be
    // inserted before itself and then removed, and the menu would lose it. The same holds for the
    // test in the submenu branch.
    if (entry == exportX509) return;
    menu->insertAction(entry, exportX509);
    menu->removeAction(entry);
    entry = exportX509;
    return;
  }
  if (subMenu == nullptr) {
    subMenu = new QMenu(trText("Сохранить запрос"), menu);
    subMenu->menuAction()->setObjectName("mnRequestSubMenu");
    subMenu->addAction(action("actSendSelReq"));
    subMenu->addAction(exportX509);
  }
  if (entry == subMenu->menuAction()) return;
  // The new item goes in before the old one is taken out, because the old one marks the position.
  menu->insertAction(entry, subMenu->menuAction());
  menu->removeAction(entry);
  entry = subMenu->menuAction();
}

// Shows the import items while the container has requests waiting, and moves the file import
// between the container menu and a submenu as the client comes and goes. Whether the submenu is in
// the menu serves as the state, so repeated calls do the rearranging once for each change.
void TViewPrivatesFrameEx::updateCertificateImportMenu() {
  if (pm2_ == nullptr) return;
  TVyX509Csp* own = csp();
  const bool requests = own != nullptr && own->hasContainer() && !own->empty() && own->reqCount() > 0;
  QAction* importSelf = action("actImportSelfCertificate");
  QAction* sendSel = action("actSendSelReq");
  QAction* status = action("actCheckStatus");
  importSlot_->setVisible(requests);
  const bool subMenuShown =
      importSubMenu_ != nullptr && containerMenu_ != nullptr && containerMenu_->actions().contains(importSubMenu_->menuAction());
  if (hasCAClient()) {
    if (!subMenuShown && containerMenu_ != nullptr) {
      if (importSubMenu_ == nullptr) {
        importSubMenu_ = new QMenu(trText("Получить сертификат"), containerMenu_);
        importSubMenu_->menuAction()->setObjectName("mnImportSubMenu");
      }
      // The submenu was emptied if an earlier switch took it out of the menu, so it is filled anew
      // at each insertion.
      importSubMenu_->clear();
      importSubMenu_->addAction(action("actImportCertHTTP"));
      importSubMenu_->addAction(importSelf);
      containerMenu_->insertAction(importSelf, importSubMenu_->menuAction());
      containerMenu_->removeAction(importSelf);
      // Under the submenu titled "Получить сертификат" the item needs only to say where from. The
      // way back restores the full caption, because there it stands alone again.
      importSelf->setText(trText("Из файла..."));
      btnImportCert_->setMenu(pm2_);
      btnImportCert_->setPopupMode(QToolButton::MenuButtonPopup);
    }
    // Inside the submenu the file import stays visible; the submenu's own action is hidden when
    // there are no requests.
    importSelf->setVisible(true);
    if (importSubMenu_ != nullptr) importSubMenu_->menuAction()->setVisible(requests);
    sendSel->setVisible(requests);
    status->setVisible(requests);
    return;
  }
  if (subMenuShown) {
    containerMenu_->insertAction(importSubMenu_->menuAction(), importSelf);
    containerMenu_->removeAction(importSubMenu_->menuAction());
    importSubMenu_->clear();
    importSelf->setText(trText("Получить сертификат"));
    btnImportCert_->setMenu(nullptr);
    btnImportCert_->setPopupMode(QToolButton::DelayedPopup);
    sendSel->setVisible(false);
    status->setVisible(false);
  }
  importSelf->setVisible(requests);
}

void TViewPrivatesFrameEx::requestButtonClicked() {
  // With a drop-down the button sends; as a plain button it saves.
  if (btnRequest_->menu() != nullptr)
    actSendSelReq();
  else
    action("actExportX509")->trigger();
}

// Follows the rule of the request button: with a drop-down attached a click asks the service,
// without one it triggers the import from a file.
void TViewPrivatesFrameEx::importButtonClicked() {
  if (btnImportCert_->menu() != nullptr)
    actImportCertHTTP();
  else
    action("actImportSelfCertificate")->trigger();
}

// ------------------------------------------------------------ key changes

unsigned TViewPrivatesFrameEx::checkAndChangeKeys(bool reportNothingDue) {
  TVyX509Csp* own = csp();
  if (own == nullptr) return 0;
  TVyNDefKeysChkInfo record;
  // Created before the check because the lines logged by it become the body of the question below.
  TCLogGrabber grabber;
  const unsigned code = own->VyX_NeedChangeDefaultKeys(exframe::kPlannedChangeDays, &record);
  grabber.stop(false);
  if (vyIsError(code)) return code;
  if ((record.flags & kStartKeys) != 0) {
    // Without a logged line there would be nothing to show as the reason for the question, so the
    // change is not offered.
    if (grabber.lines().getCount() == 0) return 0;
    const int answer =
        showGrabbedLines(grabber, kLogViewQuestion | kLogViewTwoButtons,
                         vlmTranslateString("Анализ состояния сертификатов в загруженном контейнере."),
                         vlmTranslateString("Выполнить смену ключей сейчас?"));
    if (answer != mrYes) return 0;
    return changeDueKeys(record);
  }
  if (reportNothingDue)
    exframe::infoBox(vlmTranslateString("В текущем контейнере нет ключей, нуждающихся в плановой смене.\n"),
                     "Смена ключей");
  return 0;
}

// Hands over requests for freshly generated keys, to the service if there is a client and
// otherwise to files. With both kinds set, the client gets the signing and agreement bits on top
// of the immediate issue bit.
void TViewPrivatesFrameEx::passNewRequests(unsigned kindBits) {
  if (hasCAClient()) {
    uint32_t bits = TVyXCspJCMPClient::kImmediateIssue;
    if (kindBits & kKindSigningKeys) bits |= TVyXCspJCMPClient::kSignRequest;
    if (kindBits & kKindAgreementKeys) bits |= TVyXCspJCMPClient::kAgreementRequest;
    // The client logs what it sent and what failed.
    exchangeWithCA("Передача запросов на службу регистрации", [this, bits] { caClient_->sendRequests(bits); });
    return;
  }
  saveNewRequests(kindBits);
}

// The signing request goes first, and if its saving is cancelled or fails the user is not asked
// about the second file. Without the signing bit the flag keeps its initial true, so an agreement
// request alone is still saved.
void TViewPrivatesFrameEx::saveNewRequests(unsigned kindBits) {
  bool signingSaved = true;
  if (kindBits & kKindSigningKeys) signingSaved = saveRequestFile(VYX_CTX_OWN_SIGNED_REQUEST);
  if ((kindBits & kKindAgreementKeys) && signingSaved) saveRequestFile(VYX_CTX_AGREEMENT_SIGNED_REQUEST);
}

// Gives the stem for request file names. A file name loses its extension if the last dot stands
// after the last slash: "dir/keys.pfx" becomes "dir/keys", while "dir.d/keys" stays whole because
// its dot at 3 comes before the slash at 5. A container that is not a file loses the first two
// characters of its name, and a name of two or fewer gives an empty stem.
TCString TViewPrivatesFrameEx::containerBaseName() {
  TVyX509Csp* own = csp();
  if (own == nullptr || !own->hasContainer()) return {};
  TCBaseUserKeysContext* ctx = own->container();
  const TCString name(ctx->fileName() != nullptr ? ctx->fileName() : "");
  if (!ctx->isFile()) return name.getLength() > 2 ? TCString(name.subString(2).str()) : TCString();
  const int dot = name.lastCharPos('.');
  const int slash = name.lastCharPos('/');
  if (dot > 0 && dot > slash) return TCString(name.subString(0, dot).str());
  return name;
}

// False means that the user cancelled or the write failed. True also covers the case with nothing
// to save, namely no CSP or no request of this kind, so that a missing signing request does not
// keep saveNewRequests() from the other one.
bool TViewPrivatesFrameEx::saveRequestFile(int kind) {
  TVyX509Csp* own = csp();
  if (own == nullptr) return true;
  std::vector<unsigned char> buffer(exframe::kRequestFileRoom);
  // Goes in as the room in the buffer and comes back as the length of the request, which is what
  // gets written.
  unsigned length = static_cast<unsigned>(buffer.size());
  if (vyIsError(own->VyX_GetX509Object(buffer.data(), &length, kind))) return true;
  const bool signing = kind == VYX_CTX_OWN_SIGNED_REQUEST;
  TCString file = containerBaseName();
  // The suffix keeps the two suggested names apart: a stem "keys" gives "keys.rq7" for signing and
  // "keys_ka.rq7" for key agreement.
  file += signing ? ".rq7" : "_ka.rq7";
  const char* kindWord = vlmTranslateString(signing ? "ЭП" : "связи");
  const TCString title = TCString::format("%s %s", vlmTranslateString("Запись запроса на сертификат ключей"), kindWord);
  if (!chooseSignedRequestToSave(file, title.c_str())) return false;
  const TCString owner = own->commonName();
  const int written = writeBuff(file.c_str(), buffer.data(), length);
  // A negative result of the write is an error and is turned into a library code for the message;
  // other results count as success.
  const unsigned code = written < 0 ? rtlErrorCode(written) : 0u;
  if (vyIsError(code)) {
    vyShowErrorLibMessage(nullptr, code, 0,
                          "Сохранение запроса на сертификат ключей %s, владелец - \"%s\", в файл \"%s\"", kindWord,
                          owner.c_str(), file.c_str());
    return false;
  }
  VY_HLogFmtText(0, vlmTranslateString("Запрос на сертификат ключей %s, владелец - \"%s\", сохранен в файл \"%s\""),
                 kindWord, owner.c_str(), file.c_str());
  return true;
}

namespace {

// A file container with a DSTU 4145 key has just been written in place
// under the national protection, whatever protected it before: tools other
// than this program then need the national engine to open it.
void tellNationalProtection(const TCBaseUserKeysContext& container) {
  if (!container.isFile() || !container.isNational()) return;
  VY_HLogFmtText(0,
                 vlmTranslateString("Файл контейнера \"%s\" теперь защищен национальными алгоритмами (ГОСТ 34.311, "
                                    "ГОСТ 28147); openssl открывает его с модулем velmar_engine (-engine velmar_engine)"),
                 container.fileName());
}

}  // namespace

// Generates key agreement keys with the parameters of the system template and passes on the
// request for them. The template is loaded before the container is touched, so a failure there
// leaves it unchanged. Log lines are gathered throughout and shown at the end after success; a
// failure shows an error message instead.
void TViewPrivatesFrameEx::actAddEncodeKey() {
  TVyX509Csp* own = csp();
  if (own == nullptr || !own->hasContainer() || own->empty()) return;
  if (own->container()->alreadyGenerated(kKindAgreementKeys, false)) {
    exframe::errorBox(vlmTranslateString("В текужем контенере уже присутсвтуют ключи связи!"), "Генерация ключей");
    return;
  }
  TCLogGrabber grabber;
  const std::string templateFile = getDefTemplateFileName(programCaConfig().moduleDir().c_str());
  TVyXP12Template crypto;
  unsigned code = loadP12Template(templateFile.c_str(), &crypto);
  if (vyIsError(code)) {
    grabber.stop(true);
    vyShowErrorMessage(nullptr, code, 0, "Загрузка шаблона криптопараметров системы из файла \"%s\"",
                       templateFile.c_str());
    return;
  }
  code = own->addEncodeKeys(nullptr, nullptr, &crypto);
  if (vyIsError(code)) {
    grabber.stop(true);
    vyShowErrorMessage(nullptr, code, 0, "Добавление ключей связи в контейнер");
    // Refreshed after a failure too, so the pages show whatever state the attempt left in the
    // container.
    refresh();
    return;
  }
  tellNationalProtection(*own->container());
  // Runs before the refresh so that the pages reflect the container after the request has been
  // passed on.
  passNewRequests(kKindAgreementKeys);
  refresh();
  grabber.stop(false);
  showGrabbedLines(grabber, 0);
}

// --------------------------------------------------------------- CA actions

bool TViewPrivatesFrameEx::exchangeWithCA(const char* text, const std::function<void()>& exchange) {
  return runLongWork(trText(text), true, exchange);
}

void TViewPrivatesFrameEx::actSendSelReq() {
  TVyX509Base* current = currentObject();
  if (!hasCAClient() || !exframe::isRequest(current)) return;
  TCLogGrabber grabber;
  // Held as a local copy, since the lambda refers to it during the exchange and the current object
  // should not be needed by then.
  const TCASN1OctetString keyID = current->getKeyID();
  const bool done = exchangeWithCA("Передача запросов на службу регистрации",
                                   [this, &keyID] { caClient_->sendRequestByKeyID(keyID, true); });
  // The pages are refreshed even if the exchange was not completed, while the log window below
  // appears only for a completed one.
  refresh();
  grabber.stop(false);
  if (done) showGrabbedLines(grabber, 0);
}

void TViewPrivatesFrameEx::actCheckStatus() {
  TVyX509Base* current = currentObject();
  TVyX509Csp* own = csp();
  if (!hasCAClient() || !exframe::isRequest(current) || own == nullptr || own->empty()) return;
  const TCASN1OctetString keyID = current->getKeyID();
  // The request is looked up in the container by its key identifier, because the current object
  // need not be a request context, which the type and owner below are read from. If none is found,
  // nothing is asked.
  auto* request = dynamic_cast<TVyX509ReqCtx*>(own->container()->findCertReq(keyID, true));
  if (request == nullptr) return;
  // The service has to be told in which form the request was registered: the signed form for
  // VYX_REQ_P7, otherwise plain PKCS#10.
  const int type =
      request->getType() == VYX_REQ_P7 ? TCjCMPClient::kSignedRequest : TCjCMPClient::kPkcs10;
  const TCString hexID = keyID.toHex(false);
  int value = 0;
  TCString description;
  unsigned code = 0;
  if (!exchangeWithCA("Получение статуса запроса со службы регистрации", [&] {
        code = caClient_->getStatus(type, hexID.c_str(), value, &description);
      }))
    return;
  // The kind without its leading blank: the texts put it after a blank of their own.
  const TCString kind = TCString(request->getKindDescirption(false)).trim();
  // The owner: the common name of the request's PKCS#10 form.
  TVyX509Req* inner = request->getReq();
  TCString owner = inner != nullptr ? inner->commonName() : TCString();
  // A request without a common name, or without a PKCS#10 form, is reported under the owner name
  // of the container.
  if (owner.isEmpty()) owner = own->commonName();
  if (vyIsError(code)) {
    vyShowErrorMessage(nullptr, code, 0, "Получение статуса запроса на сертификат ключей %s, владелец: \"%s\", id:%s",
                       kind.c_str(), owner.c_str(), hexID.c_str());
    return;
  }
  exframe::infoBox(TCString::format(vlmTranslateString("Владелец:%s, ID:%s, тип: ключ %s, статус: \"%s\"\n"),
                                    owner.c_str(), hexID.c_str(), kind.c_str(), description.c_str()),
                   "Статус запроса");
}

// Needs no current object: it concerns the requests of the container as a whole. The refresh
// follows even an uncompleted exchange, as some certificates may have arrived by then.
void TViewPrivatesFrameEx::actImportCertHTTP() {
  if (!hasCAClient()) return;
  TCLogGrabber grabber;
  // Bit 1: the status of each request is asked first.
  const bool done = exchangeWithCA("Получение сертификатов со службы регистрации",
                                   [this] { caClient_->importCertificates(nullptr, 3); });
  refresh();
  grabber.stop(false);
  if (done) showGrabbedLines(grabber, 0);
}

void TViewPrivatesFrameEx::actLockCert() {
  if (!hasCAClient() || !action("actLockCert")->isVisible()) return;
  TVyX509* cert = exframe::certificateOf(currentObject());
  // Repeats the conditions under which updateActions() offers the action, so a certificate that no
  // longer meets them is not sent for blocking.
  if (cert == nullptr || cert->isStart() || static_cast<unsigned>(cert->getStatus()) != exframe::kStatusActive) return;
  const TCString kind = TCString(cert->getKindDescirption(false)).trim();
  const TCString owner = cert->commonName();
  const TCString question = TCString::format(
      vlmTranslateString("Сформировать запрос на блокирование сертификата ключа %s, владелец \"%s\"?\nВНИМАНИЕ! "
                         "Отменить блокировку сможет только администратор ЦСК!"),
      kind.c_str(), owner.c_str());
  // Asked before the exchange starts, because the user cannot undo the block from here; the
  // question itself says so.
  if (!exframe::askYes(question, "Блокирование ключей")) return;
  TCLogGrabber grabber;
  unsigned code = 0;
  const bool done = exchangeWithCA("Передача запроса на блокирование сертификата", [this, cert, &code] {
    code = caClient_->revokeCertificate(*cert, exframe::kHoldReason, 0);
  });
  grabber.stop(false);
  if (!done) return;
  // The exchange can be completed and still carry an error code, so both are tested: an
  // uncompleted one ends silently above, a failed one is reported here.
  if (vyIsError(code)) {
    vyShowErrorMessage(nullptr, code, 0, "Формирование запроса на блокирование сертификата");
    return;
  }
  showGrabbedLines(grabber, 0);
}

void TViewPrivatesFrameEx::actSweep() {
  TVyX509Csp* own = csp();
  if (own == nullptr || !own->hasContainer() || own->empty()) return;
  if (!exframe::askYes(TCString(vlmTranslateString("При выполнении функции очистки из контейнера будут удалены все "
                                                   "просроченные ключи и сертификаты\n Продолжить?")),
                       nullptr))
    return;
  TCLogGrabber grabber;
  // Opens an update around the sweep, so that the changes are written together by endUpdate()
  // under the progress window.
  own->beginUpdate();
  const int removed = own->sweep();
  const unsigned saved = saveContainerWork("Сохранение контейнера личных ключей", [own] { return own->endUpdate(false); });
  refresh();
  grabber.stop(false);
  // The save error is checked before the number of removed items, since a failed write matters
  // more than what the sweep found. With a good save, 0 removed gives the note that there was
  // nothing to clean, and 3 removed shows the gathered log lines.
  if (vyIsError(saved)) {
    vyShowErrorMessage(nullptr, saved, 0, "Сохранение контейнера личных ключей");
    return;
  }
  if (removed < 1) {
    exframe::infoBox(TCString(vlmTranslateString("В контейнере нет данных, подлежащих очистке")), nullptr);
    return;
  }
  showGrabbedLines(grabber, 0);
}

// ------------------------------------------------------------ service menu

void TViewPrivatesFrameEx::actEditUpdatePars() {
  // A cancelled dialog changed no mode and leaves the action as it was.
  const int mode = editUpdateSettings(true);
  if (mode != kUpdateSettingsCancelled) action("actUpdateNow")->setVisible(mode != 0);
}

// Chooses the owner window in the same way as editSettings().
void TViewPrivatesFrameEx::actUpdateNow() { updateNow(window() != this ? window() : activeOrMainForm()); }

void TViewPrivatesFrameEx::actAbout() { showAboutBox(2012, exframe::kAboutModules); }

void TViewPrivatesFrameEx::showStyleWindow() { showStyleSelector(); }
