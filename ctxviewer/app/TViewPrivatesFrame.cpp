/*
 * Presents an open key container as up to four tabs of certificates and requests, and runs the
 * user's actions on it, such as opening, saving, exporting, printing, registering certificates and
 * changing the password or the keys. The work goes to csp_; refresh() then rereads the container,
 * refills pageObjects_ and the viewers, and calls updateActions(). Each viewer keeps a borrowed
 * object pointer in a property, and currentObject() reads it back for the actions, so a change to
 * the container must be followed by refresh() before the next action. Registration reads a file,
 * has the user confirm it, settles the chain up to its issuer, and stores it last.
 */
#include "ctxviewer/app/TViewPrivatesFrame.h"

#include <openssl/crypto.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>
#include <cstring>
#include <memory>
#include <vector>

#include "api/devices/storage_kinds.h"
#include "core/common/result_codes.h"
#include "core/container/keys_context.h"
#include "core/container/keys_list.h"
#include "core/container/obj_buffer.h"
#include "core/objects/class_table.h"
#include "core/profiles/profile_descriptor.h"
#include "core/requests/x509_req.h"
#include "core/x509/certs_chain.h"
#include "core/x509/x509_cert.h"
#include "ctxviewer/app/AppImages.h"
#include "ctxviewer/model/LogGrabber.h"
#include "ctxviewer/app/ObjectDialogs.h"
#include "ctxviewer/app/TChainViewForm.h"
#include "ctxviewer/model/TCRequestParamMaker.h"
#include "ctxviewer/app/TCtxListsViewFrame.h"
#include "ctxviewer/app/TEditUserParmsForm.h"
#include "ctxviewer/app/TKeyViewFormEx.h"
#include "ctxviewer/app/TLogGrabViewForm.h"
#include "ctxviewer/app/TNctxLoadPaswordPrompt.h"
#include "ctxviewer/ca/ca_trust_roots.h"
#include "ctxviewer/components/ResImageList.h"
#include "ctxviewer/framework/HtmlView.h"
#include "ctxviewer/framework/MakePasswordForm.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/framework/ProgressForm.h"
#include "ctxviewer/framework/qtext.h"
#include "ctxviewer/model/container_session.h"
#include "ctxviewer/model/key_change.h"
#include "ctxviewer/model/password_change.h"
#include "rtl/files.h"
#include "rtl/log.h"
#include "rtl/messages.h"
#include "rtl/misc.h"

namespace {
// Shared by all frames in the process. updateActions() reads it, so a new value shows in the save
// action at the next update and not at once.
bool g_tokenCopyAllowed = false;
// Second argument of getView() for HTML that is printed or saved; the pages on screen pass false
// instead.
constexpr bool kViewFileForm = true;

void viewInfoBox(const TCString& text) { showMessageView(qs(text), mkInformation, msgButton(mbOK)); }
void viewErrorBox(const TCString& text) { showMessageView(qs(text), mkError, msgButton(mbOK)); }

// Gives the suffix together with its dot, or an empty string when there is none. A dot that stands
// before the last slash belongs to a directory: "/a.b/file" has no suffix, while "/a.b/c.p7b"
// gives ".p7b".
TCString viewFileSuffix(const TCString& file) {
  const int dot = file.lastCharPos('.');
  const int slash = file.lastCharPos('/');
  if (dot < 0 || dot < slash) return {};
  return TCString(file.subString(dot).str());
}
}  // namespace

// The result travels out through the captured local, because runLongWork() takes work without a
// return value. The reference is good just until this function returns, so the work must be
// finished when runLongWork() comes back.
unsigned saveContainerWork(const char* text, const std::function<unsigned()>& work) {
  unsigned code = 0;
  runLongWork(trText(text), false, [&] { code = work(); });
  return code;
}

void TViewPrivatesFrame::setTokenCopyAllowed(bool on) { g_tokenCopyAllowed = on; }

// A hint may hold two parts split by '|': "Удалить|Удалить отмеченный объект" gives the tool tip
// "Удалить" and the status tip the rest. A hint without '|' serves as both. The object name is the
// key by which action() finds the entry later.
QAction* TViewPrivatesFrame::makeAction(const char* name, const char* caption, const char* hint) {
  auto* a = new QAction(trText(caption), this);
  a->setObjectName(name);
  const QString h = trText(hint);
  a->setToolTip(h.section('|', 0, 0));
  a->setStatusTip(h.contains('|') ? h.section('|', 1) : h);
  actions_ << a;
  return a;
}

// One index addresses both image lists, so they must hold the same pictures in the same order. The
// lists have to exist before the first call; a null action is ignored.
void TViewPrivatesFrame::setActionImage(QAction* a, int index) {
  if (a == nullptr) return;
  a->setProperty("imageIndex", index);
  a->setIcon(appToolBarIcon(toolImages_, toolHotImages_, index));
}

// Unknown names give null, and updateActions() and finishOpen() use the result without a test. The
// names must therefore match those in the constructor letter for letter, "actChagePassword"
// included.
QAction* TViewPrivatesFrame::action(const char* name) const {
  for (QAction* a : actions_)
    if (a->objectName() == name) return a;
  return nullptr;
}

// Starts on the frame's own embeddedCsp_, which stays in use until setCsp() brings another one.
// The closing refresh() touches the tabs, the viewers, the tool bar and the named actions, so it
// has to come after all of them are built.
TViewPrivatesFrame::TViewPrivatesFrame(QWidget* owner) : QWidget(owner), csp_(&embeddedCsp_) {
  setObjectName("");
  resize(852, 609);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  QAction* close = makeAction("actClose", "Выход", "Закрыть окно");
  QAction* create = makeAction("actCreate", "Создать", "");
  create->setVisible(false);
  QAction* load = makeAction("actLoad", "Открыть", "Открыть новый контейнер");
  QAction* save = makeAction("actSave", "Сохранить как",
                             "Сохранить как|Сохранить загруженный контйенер на новый носитель (файл)");
  QAction* exportX509 = makeAction("actExportX509", "Сохранить запрос", "Сохранить запрос");
  QAction* print = makeAction("PrintAction", "Печатать",
                              "Печать бумажного удостоверения|Печать бумажного удостоверения текущего объекта");
  QAction* del = makeAction("actDelete", "Удалить", "Удалить|Удалить отмеченный объект");
  QAction* saveHtml = makeAction("SaveHTMLAction", "Сохранить в HTML",
                                 "Сохранить в HTML|Сохранить информацию о текущем объекте в HTML-файл");
  QAction* password = makeAction("actChagePassword", "Сменить пароль",
                                 "Сменить пароль|Сменить пароль шифрования контейнера");
  QAction* toReq = makeAction("actToReq", "Преобразовать сертификат в запрос",
                              "Преобразовать сертификат в запрос|Преобразовать действующий сертификат ЦСК в запрос "
                              "для передачи на регистрацию в удостоверяющий орган");
  QAction* importSelf = makeAction("actImportSelfCertificate", "Зарегистрировать свой сертификат",
                                   "Зарегистрировать свой сертификат|Зарегистрировать цепочку сертификатов для ключей "
                                   "текущего контейнера");
  QAction* addCert = makeAction("actAddCert", "Зарегистрировать сертификат",
                                "Зарегистрировать сертификат|Записать сертификат открытых ключей из файла в текущий "
                                "контейнер");
  exportX509->setText(trText("Сохранить"));
  exportX509->setToolTip(trText("Сохранить"));

  initAppImages();
  toolImages_ = new TResImageList(this);
  toolImages_->setObjectName("ToolBarImages");
  toolHotImages_ = new TResImageList(this);
  toolHotImages_->setObjectName("ToolBarHotImages");
  toolHotImages_->LoadFromResource("BMP_RootCaMainToolBar");
  // Both lists are read by the same indexes, so when the "_bl" strip cannot be loaded the normal
  // list falls back to the strip of the hot list.
  if (!toolImages_->LoadFromResource("BMP_RootCaMainToolBar_bl")) toolImages_->LoadFromResource("BMP_RootCaMainToolBar");
  // The numbers are positions in the image strip, not in the tool bar. The picture of exportX509
  // is not fixed: updateActions() switches it between 15 for a certificate and 34 for a request.
  const std::pair<QAction*, int> imageOf[] = {{close, 0}, {load, 1},  {create, 2},   {save, 3},
                                              {del, 4},   {print, 5}, {saveHtml, 6}, {exportX509, 15}};
  for (const auto& [a, index] : imageOf) setActionImage(a, index);

  tlb1_ = new QToolBar(this);
  tlb1_->setObjectName("tlb1");
  for (QAction* a : {close, create}) tlb1_->addAction(a);
  tlb1_->addSeparator();
  for (QAction* a : {load, save, exportX509}) tlb1_->addAction(a);
  tlb1_->addSeparator();
  for (QAction* a : {print, del}) tlb1_->addAction(a);
  tlb1_->hide();

  // The menu holds the same QAction objects as the tool bar, so one change of state in
  // updateActions() reaches both.
  mm1_ = new QMenuBar(this);
  mm1_->setObjectName("mm1");
  mm1_->hide();
  QMenu* container = mm1_->addMenu(trText("Контейнер"));
  for (QAction* a : {load, save, password, exportX509, toReq, importSelf, addCert}) container->addAction(a);
  QAction* chainItem = container->addAction(trText("Зарегистрировать цепочку"));
  chainItem->setVisible(false);
  container->addAction(del);
  container->addAction(close);
  QMenu* view = mm1_->addMenu(trText("Просмотр"));
  view->addAction(saveHtml);
  view->addAction(print);

  pgc1_ = new QTabWidget(this);
  pgc1_->setObjectName("pgc1");
  pgc1_->setTabPosition(QTabWidget::South);
  layout->addWidget(pgc1_);
  // The page widgets are made here but not added to the tab widget. setPageVisible() inserts a
  // page once there is an object to show on it. The arrays count from 0, while the names and the
  // page numbers passed between methods count from 1.
  for (int i = 0; i < 4; ++i) {
    pageWidgets_[i] = new QWidget();
    pageWidgets_[i]->setObjectName(QString("ts%1").arg(i + 1));
    auto* l = new QVBoxLayout(pageWidgets_[i]);
    l->setContentsMargins(0, 0, 0, 0);
    viewers_[i] = newHtmlView(pageWidgets_[i]);
    viewers_[i]->setObjectName(QString("htmlvwr%1").arg(i + 1));
    // Without this a click on a link would make the text browser navigate and replace the object's
    // page.
    viewers_[i]->setOpenLinks(false);
    applyHtmlBackground(viewers_[i]);
    viewers_[i]->setContextMenuPolicy(Qt::CustomContextMenu);
    // The index is captured by value, since the loop variable is gone when the menu is asked for.
    // The menu can live on the stack because exec() returns after it has closed.
    connect(viewers_[i], &QWidget::customContextMenuRequested, this, [this, i, print, saveHtml, save](const QPoint& at) {
      QMenu menu(this);
      menu.addAction(print);
      menu.addAction(saveHtml);
      menu.addAction(save);
      menu.exec(viewers_[i]->mapToGlobal(at));
    });
    l->addWidget(viewers_[i]);
  }
  // The current object depends on the tab, so captions and enabled states are worked out again at
  // each switch. Hiding actions can leave two separators side by side on the bar, hence the second
  // call.
  connect(pgc1_, &QTabWidget::currentChanged, this, [this](int) {
    updateActions();
    removeDoubledSeparators(tlb1_);
  });

  // Closes the window around the frame. When the frame is itself the top-level window, the action
  // does nothing.
  connect(close, &QAction::triggered, this, [this] {
    if (QWidget* form = window(); form != nullptr && form != this) form->close();
  });
  connect(load, &QAction::triggered, this, [this] { openIfCsp(); });
  connect(save, &QAction::triggered, this, [this] { actSaveAs(); });
  connect(exportX509, &QAction::triggered, this, [this] { actExportX509(); });
  connect(print, &QAction::triggered, this, [this] { actPrint(); });
  connect(del, &QAction::triggered, this, [this] { actDelete(); });
  connect(saveHtml, &QAction::triggered, this, [this] { actSaveHtml(); });
  connect(password, &QAction::triggered, this, [this] { actChangePassword(); });
  connect(toReq, &QAction::triggered, this, [this] { actToReq(); });
  connect(importSelf, &QAction::triggered, this, [this] { actImportSelfCertificate(); });
  connect(addCert, &QAction::triggered, this, [this] { actAddCert(); });

  toReq->setVisible(true);
  importSelf->setVisible(true);
  // The same bounds as setMinMax() in actPrint(), so the preset page range lies within what the
  // dialog accepts.
  printer_.setFromTo(1, 9999);
  refresh();
}

TViewPrivatesFrame::~TViewPrivatesFrame() {
  // The last open's password leaves memory with the view (TCSecret wipes it).
  // The tool bar may live on the main window.
  delete tlb1_;
}

// Also true when there is no csp_ or no container in it. After a false answer callers may use
// csp_->container() without further tests.
bool TViewPrivatesFrame::containerEmpty() const {
  return csp_ == nullptr || !csp_->hasContainer() || csp_->empty();
}

// A null csp keeps the present one. With onlyIfChanged the pages are redrawn just when the
// container's updateTime() differs from the value refresh() stored last; the details frame is
// given the container in either case.
void TViewPrivatesFrame::setCsp(TVyX509Csp* csp, bool onlyIfChanged) {
  if (csp != nullptr && csp != csp_) csp_ = csp;
  TCBaseUserKeysContext* ctx = csp_ != nullptr && csp_->hasContainer() ? csp_->container() : nullptr;
  if (!onlyIfChanged || (ctx != nullptr && ctx->updateTime() != lastUpdateCount_)) refresh();
  if (detailsFrame_ != nullptr) detailsFrame_->setContainer(ctx);
}

void TViewPrivatesFrame::setDetailsFrame(TCtxListsViewFrame* frame) {
  // Setting the same frame again must stop here, or selectionChanged would be connected a second
  // time and updateActions() would run twice per selection.
  if (frame == detailsFrame_) return;
  detailsFrame_ = frame;
  if (frame == nullptr) return;
  // The list's own menu items are tied to the frame's actions, so they follow the state that
  // updateActions() sets.
  frame->bindMenuItem("Save", action("actExportX509"));
  frame->bindMenuItem("Delete", action("actDelete"));
  connect(frame, &TCtxListsViewFrame::selectionChanged, this, [this] { updateActions(); });
  for (const char* name : {"Status", "Add Encode", "Change", "ActLock"})
    if (QAction* item = frame->menuItem(name)) item->setVisible(false);
}

// The password is collected in a local secret and moved into openedPassword_ after a success. The
// code then goes through finishOpen(), which brings the display up to date and returns it
// unchanged.
unsigned TViewPrivatesFrame::openContainer() {
  TCSecret tried;
  const unsigned code = loadContainer("", csp_, 0, &tried, nullptr);
  // The password stays the one of the container that is open.
  if (!vyIsError(code)) openedPassword_ = std::move(tried);
  return finishOpen(code);
}

// Takes the result of a load and settles the display. A cancelled load changes nothing; a failed
// one clears the view if no container with content is left; a successful one reports foreign
// tokens or activates waiting keys, then redraws.
unsigned TViewPrivatesFrame::finishOpen(unsigned loadCode) {
  if (loadCode == vyrc::kCancelled) return loadCode;
  if (vyIsError(loadCode)) {
    // A failed open keeps the container that was open before it.
    if (containerEmpty()) {
      if (detailsFrame_ != nullptr) detailsFrame_->setContainer(nullptr);
      pgc1_->hide();
    }
    return loadCode;
  }
  // The list lets go of the container before the activation below can change its records, and gets
  // it back after refresh().
  if (detailsFrame_ != nullptr) detailsFrame_->setContainer(nullptr);
  if (csp_ != nullptr && csp_->hasContainer() && !csp_->container()->holdsOwnContainer()) {
    // Another program's keys on a token: told as such, never taken for a container of this program.
    const TCBaseUserKeysContext* ctx = csp_->container();
    TCString text = TCString::format(vlmTranslateString("Носитель \"%s\" не содержит контейнера ключей этой программы: "
                                                        "показаны личные ключи и сертификаты, записанные на него "
                                                        "другой программой."),
                                     ctx->fileName());
    if (ctx->certificates().getCount() == 0) {
      text += "\n";
      text += vlmTranslateString("Ни для одного личного ключа носителя нет сертификата.");
    }
    viewInfoBox(text);
  } else if (csp_ != nullptr && csp_->hasContainer()) {
    if (TVyX509* next = csp_->getSelfNewCrt()) {
      // Copied before the activation, because next points into the container that the activation
      // is about to change.
      const TCString owner = next->commonName();
      // Any other result passes without a message and does not alter the code this method returns.
      if (csp_->VyX_ActivateDefaultNewKeys(true) == vyrc::kNextKeysActivated)
        viewInfoBox(TCString::format(vlmTranslateString("Очередные ключи владельца \"%s\" успешно введены в действие."),
                                 owner.c_str()));
    }
  }
  refresh();
  if (detailsFrame_ != nullptr)
    detailsFrame_->setContainer(csp_ != nullptr && csp_->hasContainer() ? csp_->container() : nullptr);
  QAction* password = action("actChagePassword");
  // One action serves files and tokens, so its texts are set again at each successful open. The
  // file hint has a '|' part and the token hint has none, so it is split in the same way as in
  // makeAction().
  const bool file = csp_ != nullptr && csp_->hasContainer() && csp_->container()->isFile();
  password->setText(trText(file ? "Сменить пароль контейнера" : "Сменить пароль токена"));
  const QString hint = trText(file ? "Сменить пароль|Сменить пароль шифрования контейнера" : "Сменить пароль токена");
  password->setToolTip(hint.section('|', 0, 0));
  password->setStatusTip(hint.contains('|') ? hint.section('|', 1) : hint);
  return loadCode;
}

bool TViewPrivatesFrame::openIfCsp() {
  if (csp_ == nullptr) return false;
  return !vyIsError(openContainer());
}

// Takes page numbers 1 to 4. A call that asks for the state the page already has does nothing, so
// a shown page keeps its place.
void TViewPrivatesFrame::setPageVisible(int page, bool on) {
  QWidget* w = pageWidgets_[page - 1];
  const int at = pgc1_->indexOf(w);
  if (on && at < 0) {
    // Pages keep their order 1..4 among the shown ones.
    int insertAt = 0;
    // Counts the lower pages that are shown. With pages 1 and 4 on display, showing page 3 looks
    // at pages 1 and 2, finds one of them and inserts at index 1, between the two.
    for (int i = 0; i < page - 1; ++i)
      if (pgc1_->indexOf(pageWidgets_[i]) >= 0) ++insertAt;
    pgc1_->insertTab(insertAt, w, QString());
  } else if (!on && at >= 0) {
    // removeTab() takes the page off the bar without deleting its widget, so the same page can be
    // inserted again later.
    pgc1_->removeTab(at);
  }
}

// Fills one page, or takes it away when object is null. The flag isNext affects just the caption.
// The viewer stores the pointer without owning it, so it stays good as long as the container keeps
// the object.
void TViewPrivatesFrame::showObjectPage(TVyX509Base* object, QTextBrowser* viewer, int page, bool isNext) {
  pageWidgets_[page - 1]->setProperty("vyViewer", page);
  if (object == nullptr) {
    setPageVisible(page, false);
    // Cleared so that currentObject() cannot return an object from an earlier fill of this page.
    viewer->setProperty("vyObject", QVariant::fromValue<void*>(nullptr));
    return;
  }
  const char* label = "Действующий сертификат";
  if (isNext) {
    label = object->getClass() == kVyXClassRequest ? "Запрос на сертификат" : "Очередной сертификат";
  } else if (auto* cert = dynamic_cast<TVyX509*>(object); cert != nullptr && cert->checkDate() < 0) {
    label = "Окончивший действие сертификат";
  }
  const TCString kind = object->getKindDescirption(false);
  // The form of arg() with several strings fills all markers in one pass, so a percent sign in the
  // kind text is not taken for a marker.
  const QString caption = QString("%1 %2%3").arg(trText(label), kind.isEmpty() ? QString() : trText("ключа"), qs(kind));
  // The tab has to exist before its text is set: indexOf() gives -1 for a page that is not
  // inserted.
  setPageVisible(page, true);
  pgc1_->setTabText(pgc1_->indexOf(pageWidgets_[page - 1]), caption);
  TCString view;
  // Sets aside 32768 characters so that the text need not be moved repeatedly while it grows. It
  // is not a limit.
  view.str().reserve(0x8000);
  object->getView(view, false, nullptr);
  viewer->setHtml(qs(view));
  viewer->setProperty("vyObject", QVariant::fromValue<void*>(object));
  pgc1_->setCurrentWidget(pageWidgets_[page - 1]);
}

// Rebuilds the display from the container. The old pointers are dropped first, since they may
// belong to a container that is gone. The early exits hide pgc1_, which makes currentObject()
// ignore whatever the viewers still hold from before.
void TViewPrivatesFrame::refresh() {
  for (auto& o : pageObjects_) o = nullptr;
  if (csp_ == nullptr || containerEmpty()) {
    pgc1_->hide();
    updateActions();
    return;
  }
  TCBaseUserKeysContext* ctx = csp_->container();
  // Remembered for setCsp(), which compares it to decide whether a redraw is needed.
  lastUpdateCount_ = ctx->updateTime();
  if (detailsFrame_ != nullptr) detailsFrame_->rebuild();
  if (QWidget* form = window(); form != nullptr && form != this) {
    const QString title =
        ctx->holdsOwnContainer()
            ? qs(TCString::format(vlmTranslateString("Работа с ключевым контейнером владельца \"%s\""),
                                  csp_->commonName().c_str()))
            : qs(TCString::format(vlmTranslateString("Ключи носителя \"%s\""), ctx->fileName()));
    // The display name first: the window system's title adds the display
    // name to a title that does not hold it, which would keep the last owner.
    QApplication::setApplicationDisplayName(title);
    form->setWindowTitle(title);
  }
  // Slot 0 takes the active certificate. Slot 2 takes the next certificate, or the pending request
  // when there is no such certificate. Slots 1 and 3 take the two results of
  // findEncodeKeyX509Object(), asked with false and with true.
  if (TCX509ObjBuffer* act = ctx->getSelfActCrtBuff()) pageObjects_[0] = act->object();
  if (TCX509ObjBuffer* next = ctx->getSelfNewCrtBuff())
    pageObjects_[2] = next->object();
  else if (TCX509ObjBuffer* req = ctx->getSelfReqBuff())
    // The record holds the request's container (its signed form); the page shows the request in it.
    pageObjects_[2] = req->asReq() != nullptr ? static_cast<TVyX509Base*>(req->asReq()) : req->object();
  pageObjects_[1] = ctx->findEncodeKeyX509Object(false);
  pageObjects_[3] = ctx->findEncodeKeyX509Object(true);
  // With all four slots empty, the object from getPrevX509Object() is shown on the first page. If
  // that is missing too, there is nothing to show and the pages are hidden.
  if (!pageObjects_[0] && !pageObjects_[1] && !pageObjects_[2] && !pageObjects_[3]) {
    pageObjects_[0] = csp_->getPrevX509Object();
    if (pageObjects_[0] == nullptr) {
      pgc1_->hide();
      updateActions();
      return;
    }
  }
  pgc1_->show();
  // Inserting, removing and selecting tabs would emit currentChanged each time and run
  // updateActions() over half-filled pages. The signals stay blocked to the end of the method, so
  // the two calls of that handler are made by hand below.
  const QSignalBlocker block(pgc1_);
  // The order runs downwards because each filled page makes itself current, which leaves the
  // lowest one selected. With objects on pages 1 and 3, page 3 is selected first and page 1 last.
  // Pages 3 and 4 are the ones captioned as next.
  for (int page : {4, 3, 2, 1}) showObjectPage(pageObjects_[page - 1], viewers_[page - 1], page, page > 2);
  updateActions();
  removeDoubledSeparators(tlb1_);
}

// An active details list takes precedence over the tabs. Otherwise the page number comes from the
// "vyViewer" property, because the index of a tab shifts when other pages are hidden. The result
// is borrowed and may be null.
TVyX509Base* TViewPrivatesFrame::currentObject() const {
  if (detailsFrame_ != nullptr && detailsFrame_->viewActive()) return detailsFrame_->selectedObject();
  // isHidden() tells of an explicit hide(), so a frame whose window is not on screen yet still has
  // a current object.
  if (pgc1_->isHidden() || pgc1_->currentWidget() == nullptr) return nullptr;
  const int page = pgc1_->currentWidget()->property("vyViewer").toInt();
  if (page < 1 || page > 4) return nullptr;
  // The pointer was stored from a TVyX509Base*, and it has to be cast back to that same type;
  // storing a derived pointer would break this.
  return static_cast<TVyX509Base*>(viewers_[page - 1]->property("vyObject").value<void*>());
}

// Derives the whole state of the actions from the container, the current object and the list. It
// keeps no state of its own and can be called at any time after the actions are made. Delete
// belongs to the details list, while Open and Save as belong to the tabs.
void TViewPrivatesFrame::updateActions() {
  const bool details = detailsFrame_ != nullptr && detailsFrame_->viewActive();
  action("actDelete")->setVisible(details);
  action("actLoad")->setVisible(!details);
  action("actSave")->setVisible(!details);
  TVyX509Base* current = currentObject();
  QAction* exportX509 = action("actExportX509");
  // For a certificate the caption becomes "Сохранить сертификат" and the tool tip adds "в файл".
  // With no current object the last caption stays and the action is merely disabled further down.
  if (current != nullptr) {
    const bool cert = current->getClass() == kVyXClassCertificate;
    const char* kind = vlmTranslateString(cert ? "сертификат" : "запрос");
    const TCString caption = TCString::format(vlmTranslateString("Сохранить %s"), kind);
    exportX509->setText(qs(caption));
    exportX509->setToolTip(qs(TCString::format(vlmTranslateString("%s в файл"), caption.c_str())));
    setActionImage(exportX509, cert ? 15 : 34);
  }
  for (const char* n : {"SaveHTMLAction", "PrintAction", "actExportX509"}) action(n)->setEnabled(current != nullptr);
  action("actToReq")->setEnabled(current != nullptr && current->getClass() == kVyXClassCertificate);
  const bool hasContent = !containerEmpty();
  action("actImportSelfCertificate")->setEnabled(csp_ != nullptr && hasContent);
  action("actAddCert")->setEnabled(csp_ != nullptr && hasContent);
  action("actChagePassword")->setEnabled(hasContent);
  // details is true just when detailsFrame_ is set, so the short circuit guards the pointer.
  action("actDelete")->setEnabled(details && detailsFrame_->canDelete());
  // An active token can never be saved under a new name, whatever the switch says. A file
  // container always can, and other containers can when g_tokenCopyAllowed is on.
  bool saveAs = false;
  if (hasContent) {
    TCBaseUserKeysContext* ctx = csp_->container();
    saveAs = !ctx->isActiveToken() && (ctx->isFile() || g_tokenCopyAllowed);
  }
  action("actSave")->setEnabled(saveAs);
}

// Asks the object for its view again in the file form, so the text can differ from the one on the
// tab. Both callers take an empty result as nothing to do.
QString TViewPrivatesFrame::printableHtml() const {
  TVyX509Base* object = currentObject();
  if (object == nullptr) return {};
  TCString view;
  view.str().reserve(0x8000);
  object->getView(view, kViewFileForm, nullptr);
  return qs(view);
}

void TViewPrivatesFrame::actSaveHtml() {
  const QString html = printableHtml();
  if (html.isEmpty()) return;
  TKeyViewFormEx::saveHtmlToFile(html, nullptr);
}

void TViewPrivatesFrame::actPrint() {
  const QString html = printableHtml();
  if (html.isEmpty()) return;
  QPrintDialog dialog(&printer_, this);
  dialog.setMinMax(1, 9999);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  if (dialog.exec() != QDialog::Accepted) return;
  TKeyViewFormEx::printHtml(printer_, html);
}

void TViewPrivatesFrame::actExportX509() {
  TVyX509Base* object = currentObject();
  if (object == nullptr) return;
  if (object->getClass() == kVyXClassCertificate)
    saveCertificate(dynamic_cast<TVyX509*>(object));
  else
    saveRequest(object);
}

namespace {
// A file container saved under a new name gets the password typed in the
// prompt confirmed in the new-password form, which states and applies the
// policy; a token keeps its own PIN. False when cancelled; `chosen` holds the
// password to save with.
bool confirmNewFilePassword(const TCString& name, const char* typed, TCSecret& chosen, QWidget* owner) {
  if (VyX_GetContainerType(name.c_str()) != 0) {
    chosen.assign(typed);
    return true;
  }
  TMakePasswordForm form(vlmTranslateString("Пароль нового контейнера"), owner);
  form.passwordEdit()->setText(QString::fromUtf8(typed));
  if (form.exec() != QDialog::Accepted) return false;
  chosen = form.takePassword();
  return true;
}
}  // namespace

void TViewPrivatesFrame::actSaveAs() {
  if (containerEmpty()) return;
  TCSecret password;
  TCString name;
  TCSecret chosen;
  // The second form opens after the first one is accepted, and cancelling either skips the save.
  if (runPrompt(trText("Запись контейнера"), name, &password, kPromptSave, nullptr, nullptr) &&
      confirmNewFilePassword(name, password.c_str(), chosen, this)) {
    // From here on the chosen password is enough, so the typed one is wiped before the long write
    // starts. The wipe after the block covers the cancelled ways out.
    password.wipe();
    const unsigned code = saveContainerWork("Запись контейнера", [&] { return csp_->saveAs(name.c_str(), chosen.c_str()); });
    if (vyIsError(code)) vyShowErrorMessage(nullptr, code, 0, "Запись контейнера в \"%s\"", name.c_str());
  }
  password.wipe();
  refresh();
  if (detailsFrame_ != nullptr) detailsFrame_->setContainer(csp_->hasContainer() ? csp_->container() : nullptr);
}

// Hands the work to TPasswordChange with two callbacks: one asks the user for the new password and
// reports whether it was given, the other runs the write as long work. If nothing was asked for in
// the end, the method leaves without a message.
void TViewPrivatesFrame::actChangePassword() {
  if (containerEmpty()) return;
  const bool file = csp_->container()->isFile();
  const char* work = file ? "Смена пароля контейнера" : "Смена пароля токена";
  const TPasswordChange::TResult changed = TPasswordChange(csp_->container()).run(
      [this](TCSecret& fresh) { return askNewPassword(fresh, vlmTranslateString("Введите новый пароль"), this) == 0; },
      [work](const std::function<unsigned()>& write) { return saveContainerWork(work, write); });
  if (!changed.asked) return;
  if (vyIsError(changed.code))
    vyShowErrorMessage(nullptr, changed.code, 0, file ? "Смена пароля контейнера." : "Смена пароля токена.");
  else
    viewInfoBox(vlmTranslateString(file ? "Пароль контейнера сменен успешно" : "Пароль токена сменен успешно"));
}

// The request is built in a local object, shown for approval and then written out. The success
// text is logged and shown after both steps have gone through, so cancelling either one ends
// quietly.
void TViewPrivatesFrame::actToReq() {
  auto* cert = dynamic_cast<TVyX509*>(currentObject());
  if (cert == nullptr) return;
  TVyX509Req request;
  const unsigned code = request.fromExistX509(cert, "velmarUID;velmarProfileID", nullptr);
  if (vyIsError(code)) {
    vyShowErrorMessage(nullptr, code, 0, "Формирование");
    return;
  }
  if (showObject(&request, true, "Формирование") != 1) return;
  if (!saveRequest(&request)) return;
  const TCString text = TCString::format(
      vlmTranslateString("На основе действующего сертификата ключей владельца \"%s\" сформирован PKCS#10-запрос для "
                         "последующей перерегистрации"),
      request.commonName().c_str());
  VY_HLogText(1, text.c_str());
  viewInfoBox(text);
}

// Collects the container's key IDs so that a certificate for other keys is turned down.
// actAddCert() passes null instead, which skips that check.
void TViewPrivatesFrame::actImportSelfCertificate() {
  if (containerEmpty()) return;
  TCSortedStringList ids;
  csp_->container()->getPrivatesKeysIDList(ids, TCFlags<unsigned>(3));
  const TCString title = TCString::format(vlmTranslateString("Загрузка сертификата ключей владельца \"%s\""),
                                          csp_->commonName().c_str());
  registerFromFile(title.c_str(), &ids);
}

void TViewPrivatesFrame::actAddCert() { registerFromFile(vlmTranslateString("Регистрация сертификата из файла"), nullptr); }

void TViewPrivatesFrame::actDelete() {
  if (detailsFrame_ != nullptr && detailsFrame_->deleteSelected()) refresh();
}

// More than one key ID puts chain files first in the filter and makes "p7b" the default suffix;
// with one ID or none it is "crt". The reading method is then chosen by the suffix of the picked
// file in either letter case, not by the filter.
bool TViewPrivatesFrame::registerFromFile(const char* title, const TCStringList* keyIDs) {
  const bool chains = keyIDs != nullptr && keyIDs->getCount() > 1;
  const char* filter = chains ? "Файлы цепочек сертификатов (*.p7b)|*.p7b|Файлы сертификатов (*.crt)|*.crt|Файлы "
                                "сертификатов (*.cer)|*.cer|Все файлы|*.*"
                              : "Файлы сертификатов(crt)|*.crt|Файлы цепочек сертификатов(p7b)|*.p7b|Файлы "
                                "сертификатов(cer)|*.cer|Все файлы|*.*";
  TCString file;
  if (!openFileDialog(file, title, vlmTranslateString(filter), chains ? "p7b" : "crt")) return false;
  if (viewFileSuffix(file).equalsIC(".p7b")) return registerChainFile(file, keyIDs);
  return registerCertFile(file, keyIDs);
}

// Nothing is written until the user has approved the certificate, its key ID has matched (when IDs
// are given) and a chain has been built. Each failure before that returns false with the container
// untouched.
bool TViewPrivatesFrame::registerCertFile(const TCString& file, const TCStringList* keyIDs) {
  TVyX509 cert;
  if (!cert.read(file.c_str()) || cert.empty()) {
    vyShowErrorLibMessage(nullptr, vyrc::kReadError, 0, "Ошибка загрузки сертификата ключей из файла \"%s\"", file.c_str());
    return false;
  }
  if (showObject(&cert, true, "Регистрация") != 1) return false;
  if (keyIDs != nullptr && keyIDs->find(cert.getKeyIDStr().c_str(), true) < 0) {
    viewErrorBox(vlmTranslateString(
        "Загруженный сертификат не соответствует ни одному личному ключу, хранящемуся в контейнере!"));
    return false;
  }
  TCXCertsChain chain;
  if (!buildChain(&cert, chain)) return false;
  return addChainToContainer(chain);
}

bool TViewPrivatesFrame::registerChainFile(const TCString& file, const TCStringList* keyIDs) {
  TCXCertsChain chain;
  if (!chain.readP7(file) || chain.getCount() == 0) {
    vyShowErrorLibMessage(nullptr, vyrc::kReadError, 0, "Ошибка загрузки цепочки сертификатов ключей из файла \"%s\"",
                          file.c_str());
    return false;
  }
  // The chain view checks the chain against the same roots as the registration.
  if (!anchorAtConfiguredRoots(csp_, chain)) {
    viewErrorBox(exclaimed(VRTL_lastMesage()));
    return false;
  }
  if (!TChainViewForm::confirmChain(&chain, true)) return false;
  // One match is enough, since the issuers in the chain do not belong to the container's own keys.
  if (keyIDs != nullptr && !chain.containsAnyCert(*keyIDs)) {
    viewErrorBox(vlmTranslateString("Загруженная цепочка не содержит ни одного сертификата, который бы соответствовал "
                                "личным ключам, хранящимся в контейнере!"));
    return false;
  }
  return addChainToContainer(chain);
}

// The session does the building and calls askIssuer() when it needs an issuer from the user.
bool TViewPrivatesFrame::buildChain(TVyX509* certificate, TCXCertsChain& chain) {
  return TContainerSession(csp_).buildChain(
      certificate, chain, [this](TVyX509* subject, TVyX509& issuer) { return askIssuer(subject, issuer); });
}

// Keeps asking until the chosen certificate verifies the subject or loadCertificateFile() returns
// false, which is the way out of the loop. After a true result issuer holds the accepted
// certificate.
bool TViewPrivatesFrame::askIssuer(TVyX509* subject, TVyX509& issuer) {
  const TCString title = TCString::format(vlmTranslateString("Загрузка сертификата издателя для ключей \"%s\""),
                                          subject->commonName().c_str());
  for (;;) {
    if (!loadCertificateFile(title.c_str(), issuer, true)) return false;
    const unsigned code = subject->x509verify(&issuer);
    if (!vyIsError(code)) return true;
    const TCString text =
        TCString::format(vlmTranslateString("Проверка сертификата ключей владельца \"%s\", издатель: \"%s\".%s!"),
                         subject->commonName().c_str(), issuer.getCaption().c_str(), VRTL_GetTextMessage(code));
    messageBoxView(nullptr, text.c_str(), vlmTranslateString("Ошибка"), RTL_MB_ICONERROR);
  }
}

// Checks the whole chain before anything is stored. A missing container ends without a message,
// while the other stops explain themselves.
bool TViewPrivatesFrame::addChainToContainer(TCXCertsChain& chain) {
  using Stop = TContainerSession::TChainStop;
  const TContainerSession session(csp_);
  const TContainerSession::TChainResult checked = session.checkChain(chain);
  if (checked.stop == Stop::kNoContainer) return false;
  if (checked.stop == Stop::kNotAnchored) {
    viewErrorBox(exclaimed(VRTL_lastMesage()));
    return false;
  }
  if (checked.stop == Stop::kInvalid) {
    vyShowErrorMessage(nullptr, checked.code, 0, "Проверка %d-го сертификата цепочки", checked.index);
    return false;
  }
  // Created after the checks and stopped after the storing, so the lines shown at the end come
  // from the storing and not from the checks.
  TCLogGrabber grabber;
  const TContainerSession::TChainResult stored =
      session.storeChain(chain, [](const std::function<unsigned()>& write) {
        return saveContainerWork("Сохранение контейнера личных ключей", write);
      });
  if (stored.stop == Stop::kAddRefused) {
    grabber.stop(false);
    vyShowErrorMessage(nullptr, vyrc::kReadError, 0, "Регистрация сертификата в контейнере");
    refresh();
    return false;
  }
  unsigned code = stored.code;
  grabber.stop(false);
  // Depends on the number added and not on the code, so the pages are also redrawn when
  // certificates were added but the write then returned an error.
  if (stored.added > 0) refresh();
  if (vyIsError(code)) {
    vyShowErrorMessage(nullptr, code, 0, "Сохранение контейнера личных ключей");
  } else if (stored.added == 0) {
    // No error but nothing added still counts as a failure for the caller, so the code is replaced
    // before the final test.
    viewErrorBox(vlmTranslateString("Загруженный сертификат не соответствует ни одному очередному ключу!"));
    code = vyrc::kCertificateNotFound;
  } else {
    showGrabbedLines(grabber, 17);
  }
  return !vyIsError(code);
}

// ---- key change

namespace {

// The program's request maker as the key change uses it: its editor asks
// the owner's data and the new password.
class TProgramKeyChangeMaker : public TKeyChange::TRequestMaker {
 public:
  TProgramKeyChangeMaker(TCXProfileDescriptor* profile, TVyX509Csp* csp) : maker_(profile, csp) {}
  TCBaseRequestParamMaker& requests() override { return maker_; }
  unsigned loadTemplate() override { return maker_.loadProfileTemplate(nullptr); }
  unsigned askOwnerData(bool askNewPassword, TCSecret& newPassword) override {
    // The title option is set in both cases; the request for a new password is added on demand.
    // newPassword is handed to the editor either way.
    uint32_t options = reqmaker::kChangePasswordTitle;
    if (askNewPassword) options |= reqmaker::kAskNewPassword;
    return maker_.prepareRequestParams(options, &newPassword, nullptr, editNewKeyParams);
  }

 private:
  TCRequestParamMaker maker_;
};

// TKeyChange receives a factory and not a finished maker, because the profile that the maker needs
// is supplied when the factory is called.
TKeyChange programKeyChange(TVyX509Csp* csp) {
  return TKeyChange(csp, [](TCXProfileDescriptor* profile, TVyX509Csp* owner) {
    return std::make_unique<TProgramKeyChangeMaker>(profile, owner);
  });
}

}  // namespace

// A null csp stands for the frame's own one. It is resolved before the lambda captures it, so each
// key change runs on the same container that is checked for due keys.
unsigned TViewPrivatesFrame::changeKeysOf(TVyX509Csp* csp, TVyNDefKeysChkInfo& record) {
  if (csp == nullptr) csp = csp_;
  return TContainerSession::changeDueKeys(
      csp, record, [this, csp](TVyX509* certificate, uint32_t kindBits, const char* kindText) {
        return runKeyChange(certificate, kindBits, kindText, csp);
      });
}

unsigned TViewPrivatesFrame::keyChangeRefusal(TVyX509* certificate, TVyX509Csp* csp, TCString& reason) {
  return programKeyChange(csp != nullptr ? csp : csp_).refusal(certificate, reason);
}

// Runs one key change and reports a failure; a cancelled change gives no message. The third
// argument of run() is true until a change has succeeded, and false for the later ones.
unsigned TViewPrivatesFrame::runKeyChange(TVyX509* certificate, uint32_t kindBits, const char* kindText,
                                          TVyX509Csp* csp) {
  if (csp == nullptr) csp = csp_;
  // The work cannot stop half-way: no Cancel.
  TKeyChange::TResult changed =
      programKeyChange(csp).run(certificate, kindBits, keysGeneratedSinceOpen_ == 0,
                                [](const std::function<unsigned()>& change) {
                                  return saveContainerWork("Генерация ключей", change);
                                });
  // Only the first key change after an open gives the container a new password.
  if (!vyIsError(changed.code)) keysGeneratedSinceOpen_ = 1;
  if (vyIsError(changed.code) && changed.code != vyrc::kCancelled) {
    const char* kind = kindText != nullptr ? kindText : "";
    TCString& reason = changed.reason;
    // A file container is as it was: the user keeps using the old password.
    if (csp->container()->isFile()) {
      if (!reason.isEmpty()) reason += " ";
      reason += vlmTranslateString("Контейнер не изменён: его ключи и пароль остались прежними.");
    }
    // The note above has filled the reason for a file container, so the short form is left for a
    // token that gave no reason.
    if (reason.isEmpty())
      vyShowErrorMessage(nullptr, changed.code, 0, "Смена %s", kind);
    else
      vyShowErrorMessage(nullptr, changed.code, 0, "Смена %s. %s", kind, reason.c_str());
  }
  // Runs after failures and cancels too, so the pages match whatever state the container is left
  // in.
  refresh();
  return changed.code;
}
