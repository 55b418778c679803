/*
 * Shows a certificate chain in a dialog with three linked views: a list of the certificates, a
 * tree of the signers of the current one, and its HTML. fillChainList rebuilds the list from the
 * chain; a change of the current row then rebuilds the tree and the HTML, while a click in the
 * tree changes the HTML alone. Rows and tree items hold raw pointers into the chain, so the list
 * has to be refilled whenever the chain's content changes. Loading, adding, saving and verifying
 * work directly on the caller's chain, which the dialog does not own. prepare has to run between
 * construction and exec, as it decides which actions are offered.
 */
#include "ctxviewer/app/TChainViewForm.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPrintDialog>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <set>

#include "core/x509/certs_chain.h"
#include "core/x509/x509_cert.h"
#include "ctxviewer/app/AppImages.h"
#include "ctxviewer/app/ObjectDialogs.h"
#include "ctxviewer/app/TKeyViewFormEx.h"
#include "ctxviewer/app/TNAboutForm.h"
#include "ctxviewer/ca/ca_trust_roots.h"
#include "ctxviewer/components/ResImageList.h"
#include "ctxviewer/framework/HtmlView.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/framework/TCCompStorage.h"
#include "ctxviewer/framework/qtext.h"
#include "rtl/files.h"
#include "rtl/messages.h"
#include "rtl/timeutil.h"

namespace {
// Tree items carry the certificate as a void pointer under the first role, which chainCertOf reads
// back, and the picture index under the second.
constexpr int kChainCertRole = Qt::UserRole;
constexpr int kChainPictureRole = Qt::UserRole + 1;

const TNAboutModule kChainAboutModules[] = {
    {"Библиотека криптоядра", "libVyX509Core.so"},
    {"Библиотека функций регистрации", "libVyX509API.so"},
    {"Библиотека криптопровайдера OpenSSL", "velmar_engine.so"},
    {"Библиотека служебных функций", "libvyx509rtl.so"},
    {nullptr, nullptr}};

// The colours of the list, window-system values (blue in the high byte).
constexpr uint32_t kChainSelectedBGR = 0xE8DACC;
// Reads as blue F8, green EA, red DC, so the web notation of this colour is #DCEAF8.
constexpr uint32_t kChainAgreementBGR = 0xF8EADC;

TVyX509* chainCertOf(const QTreeWidgetItem* item) {
  return item != nullptr ? static_cast<TVyX509*>(item->data(0, kChainCertRole).value<void*>()) : nullptr;
}

void chainShowError(QWidget*, const TCString& text) {
  messageBoxView(nullptr, text.c_str(), vlmTranslateString("Ошибка"), RTL_MB_ICONERROR);
}
}  // namespace

// The first matching test decides, so the order is a priority: flags 0x21 give "CA" although bit
// 0x20 alone would give "TSP". Flags that match no test give "-".
QString chainCertTypeText(unsigned flags) {
  if (flags & 1) return "CA";
  if (flags & 0x200000) return "OCSP";
  if (flags & 0x20) return "TSP";
  if (flags & 0x400000) return "CMP";
  if (flags & 0x8000000) return "VPN Server";
  if (flags & 0x800000) return "VPN Client";
  if (flags & 2) return "VPN Client";
  return "-";
}

// Also a priority list, with -1 when no picture is chosen. Flags 0x20000 alone reach the end and
// give 9; 0x20020 give -1 because bit 0x20 is caught one line earlier; 0 gives -1 as well, since
// bit 0x20000 is missing.
int chainCertPicture(unsigned flags) {
  if (flags & 0x400) return 10;
  if (flags & 1) return 7;
  if (flags & 0x2002) return 0;
  if (flags & 0x10000) return 8;
  if ((flags & 0x600020) || !(flags & 0x20000)) return -1;
  return 9;
}

// The row's data is the pointer stored by addChainRow. Rows out of range, including -1 for no
// focused row, give null, so callers can pass a row unchecked and test the result.
TVyX509* TChainCertList::certAt(int row) const {
  return row >= 0 && row < Count() ? reinterpret_cast<TVyX509*>(Item(row).data) : nullptr;
}

// A style supplied by the base list wins; the colours here apply just where it has none. An
// invalid QVariant leaves the role to the default drawing.
QVariant TChainCertList::rowStyle(int row, int role) const {
  const QVariant found = TCAdvancedListView::rowStyle(row, role);
  if (found.isValid()) return found;
  TVyX509* cert = certAt(row);
  if (cert == nullptr) return {};
  const unsigned flags = cert->getFlags();
  if (role == Qt::BackgroundRole) {
    // Selection is tested first, so a selected row loses its tint. For the others, flags 0x10000
    // are tinted and 0x30000 are not.
    if (IsSelected(row)) return colorFromBGR(kChainSelectedBGR);
    if ((flags & 0x10000) && !(flags & 0x20000)) return colorFromBGR(kChainAgreementBGR);
    return {};
  }
  if (role == Qt::ForegroundRole) {
    // The status comes before the flag tests, so a row with status 0x2006 is dark red whatever its
    // type.
    if (cert->status() == 0x2006) return QColor(0x80, 0, 0);
    if (flags & 0x200000) return QColor(0, 0, 0x80);
    if (flags & 0x400000) return QColor(0, 0x80, 0);
    if (flags & 0x20) return QColor(0, 0x80, 0x80);
  }
  return {};
}

// The order of construction matters: the widgets come first, then the actions, which updateActions
// looks up by name, then the selection handler, and the filling of the list last, so that
// selecting its first row already finds all of them in place.
TChainViewForm::TChainViewForm(TCXCertsChain* chain, QWidget* owner) : QDialog(owner), chain_(chain) {
  setObjectName("TChainViewForm");
  setWindowTitle(trText("Цепочка сертификатов"));
  resize(1000, 640);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  mm1_ = new QMenuBar(this);
  mm1_->setObjectName("mm1");
  outer->setMenuBar(mm1_);
  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName("ToolBar1");
  outer->addWidget(toolBar_);
  auto* split = new QSplitter(Qt::Horizontal, this);
  outer->addWidget(split, 1);
  auto* pnl2 = new QSplitter(Qt::Vertical, split);
  pnl2->setObjectName("pnl2");
  initAppImages();
  images_ = new TResImageList(this);
  images_->setObjectName("rsmglstPage");
  images_->LoadFromResource("BMP_RootCaMainPageControl");
  lv1_ = new TChainCertList(pnl2);
  lv1_->setObjectName("lv1");
  const char* headers[] = {"Владелец", "Сер. № издателя", "Сер. № сертфиката", "Тип", "Действует с", "Действует по",
                           "Алгоритм"};
  const int widths[] = {250, 140, 260, 40, 110, 110, 100};
  // The seven columns have to keep the order in which addChainRow passes its values: the item
  // text, then six further texts.
  for (int i = 0; i < 7; ++i) lv1_->Columns()->Add(trText(headers[i]), widths[i]);
  lv1_->SetSmallImages(images_->icons());
  // The selected row keeps its colour when the list has no focus.
  QPalette rows = lv1_->palette();
  // Both colour groups get the same highlight, with black text to stay readable on the light
  // background.
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    rows.setColor(g, QPalette::Highlight, colorFromBGR(kChainSelectedBGR));
    rows.setColor(g, QPalette::HighlightedText, QColor(Qt::black));
  }
  lv1_->setPalette(rows);
  auto* pnl3 = new QWidget(pnl2);
  pnl3->setObjectName("pnl3");
  auto* l3 = new QVBoxLayout(pnl3);
  l3->setContentsMargins(0, 0, 0, 0);
  lbl1_ = new QLabel(trText("Цепочка сертификатов ключа владельца"), pnl3);
  lbl1_->setObjectName("lbl1");
  lbl1_->setTextFormat(Qt::PlainText);
  tv1_ = new QTreeWidget(pnl3);
  tv1_->setObjectName("tv1");
  tv1_->setHeaderHidden(true);
  // #CCDAE8 is kChainSelectedBGR in web notation, so the inactive tree selection matches the list;
  // a change to one needs the other.
  tv1_->setStyleSheet("QTreeView::item:selected:!active { background: #CCDAE8; color: palette(button-text); }");
  l3->addWidget(lbl1_);
  l3->addWidget(tv1_, 1);
  htmlvwrLite1_ = newHtmlView(split);
  htmlvwrLite1_->setObjectName("htmlvwrLite1");
  htmlvwrLite1_->setOpenLinks(false);
  htmlvwrLite1_->setFont(QFont("Tahoma", 8));
  applyHtmlBackground(htmlvwrLite1_);
  split->setStretchFactor(1, 1);
  status_ = new QStatusBar(this);
  outer->addWidget(status_);

  QAction* ok = makeAction("actOk", "Продолжить", QKeySequence(Qt::Key_Return));
  QAction* cancel = makeAction("actCancel", "Отменить", QKeySequence(Qt::Key_Escape));
  QAction* load = makeAction("actLoad", "Загрузить цепочку", QKeySequence("Ctrl+O"));
  QAction* add = makeAction("actAdd", "Добавить посертификатно", QKeySequence(Qt::Key_Insert));
  QAction* save = makeAction("actSave", "Сохранить цепочку", QKeySequence("Ctrl+S"));
  QAction* saveCrt = makeAction("actSaveCrt", "Сохранить сертификат", {});
  QAction* print = makeAction("actPrint", "Печатать", {});
  QAction* saveHtml = makeAction("actSaveHTML", "Сохранить в HTML", {});
  QAction* verify = makeAction("actVerify", "Проверить", {});
  QAction* about = makeAction("actAbout", "О программе", {});
  connect(ok, &QAction::triggered, this, [this] { onOk(); });
  connect(cancel, &QAction::triggered, this, &QDialog::reject);
  connect(load, &QAction::triggered, this, [this] { onLoad(); });
  connect(add, &QAction::triggered, this, [this] { onAdd(); });
  connect(save, &QAction::triggered, this, [this] { onSave(); });
  connect(saveCrt, &QAction::triggered, this, [this] { onSaveCrt(); });
  connect(print, &QAction::triggered, this, [this] { onPrint(); });
  connect(saveHtml, &QAction::triggered, this, [this] { onSaveHtml(); });
  connect(verify, &QAction::triggered, this, [this] { onVerify(); });
  connect(about, &QAction::triggered, this, [] { showAboutBox(2020, kChainAboutModules); });
  QMenu* actionsMenu = mm1_->addMenu(trText("Действия"));
  for (QAction* a : {ok, cancel, load, add, save, saveCrt, verify}) actionsMenu->addAction(a);
  QMenu* viewMenu = mm1_->addMenu(trText("Просмотр"));
  viewMenu->addAction(print);
  viewMenu->addAction(saveHtml);
  mm1_->addMenu(trText("Справка"))->addAction(about);
  for (QAction* a : {ok, cancel}) toolBar_->addAction(a);
  toolBar_->addSeparator();
  for (QAction* a : {load, add, save, saveCrt}) toolBar_->addAction(a);
  toolBar_->addSeparator();
  for (QAction* a : {verify, print, saveHtml}) toolBar_->addAction(a);

  // Runs on each change of the current row. Without a certificate the tree and HTML stay as they
  // are, but the actions are still updated, so those that need a row become disabled.
  connect(lv1_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) {
            if (TVyX509* cert = lv1_->certAt(current.isValid() ? current.row() : -1)) {
              buildPathTree(cert);
              showCertificate(cert);
            }
            updateActions();
          });
  // The tree is left alone here: rebuilding it would delete the item being clicked and make the
  // signer its new top.
  connect(tv1_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
    if (TVyX509* cert = chainCertOf(item)) showCertificate(cert);
  });

  store_ = new TCCompStorage(this);
  store_->setProperty("RegKey", QString("Software\\Velmar\\CX509"));
  store_->setProperty("ValueName", QString("%FORMNAME%"));
  store_->setProperty("StorePosition", true);
  store_->SetStoredProps({"pnl2.Width", "lv1.Height", "pnl3.Height"});
  // Matches the limits that onPrint sets on the print dialog, so the preset range is a valid one.
  printer_.setFromTo(1, 9999);
  fillChainList(true);
}

TChainViewForm::~TChainViewForm() = default;

// The object name is the key for action(). Adding the action to the dialog itself lets its
// shortcut work independently of the menu and toolbar.
QAction* TChainViewForm::makeAction(const char* name, const char* caption, const QKeySequence& key) {
  auto* a = new QAction(trText(caption), this);
  a->setObjectName(name);
  if (!key.isEmpty()) a->setShortcut(key);
  a->setStatusTip(a->text());
  actions_ << a;
  addAction(a);
  return a;
}

// An unknown name gives null, and updateActions and prepare use the result without a test, so a
// renamed action has to be renamed there too.
QAction* TChainViewForm::action(const char* name) const {
  for (QAction* a : actions_)
    if (a->objectName() == name) return a;
  return nullptr;
}

TVyX509* TChainViewForm::selectedCert() const { return lv1_->certAt(lv1_->ItemFocused()); }

// Adding is possible only while the chain is empty, because onAdd supplies its first certificate;
// confirming and saving need the opposite. The last group depends on the focused row, not on the
// chain.
void TChainViewForm::updateActions() {
  const bool empty = chain_ == nullptr || chain_->getCount() == 0;
  const bool row = selectedCert() != nullptr;
  action("actOk")->setEnabled(!empty);
  action("actAdd")->setEnabled(empty);
  action("actSave")->setEnabled(!empty);
  for (const char* n : {"actSaveCrt", "actPrint", "actSaveHTML", "actVerify"}) action(n)->setEnabled(row);
}

// Stores the certificate's address as the row's data, which makes the row valid only as long as
// the chain keeps that certificate.
void TChainViewForm::addChainRow(TVyX509* cert) {
  const unsigned flags = cert->getFlags();
  lv1_->AddItem(qs(cert->commonName()),
                {qs(cert->getIssuer().getEntryByNid(NID_serialNumber).c_str()), qs(cert->getSerialStr()),
                 chainCertTypeText(flags), qs(dateTimeStr(cert->getNotBefore_time(true))),
                 qs(dateTimeStr(cert->getNotAfter_time(true))), qs(cert->algID_ln())},
                reinterpret_cast<qintptr>(cert), chainCertPicture(flags));
}

// Refills the list after the chain has changed. With selectFirst false, the row of the certificate
// selected before is chosen again if it is still there.
void TChainViewForm::fillChainList(bool selectFirst) {
  // Read before ClearItems, which removes the row that the selection is taken from.
  TVyX509* keep = selectFirst ? nullptr : selectedCert();
  // Without a selection to keep, the chain's own first certificate is preferred over the one at
  // position 0, as the two can differ.
  if (keep == nullptr && chain_ != nullptr) keep = chain_->getFirst() != nullptr ? chain_->getFirst() : chain_->at(0);
  lv1_->ClearItems();
  tv1_->clear();
  if (chain_ != nullptr) {
    for (int i = 0; i < chain_->getCount(); ++i) {
      TVyX509* cert = chain_->at(i);
      if (cert == nullptr) continue;
      // Status is put back to its default before the row is made, since rowStyle colours rows by
      // it.
      cert->setStatus(cert->getDefStatus());
      addChainRow(cert);
    }
  }
  // The row is searched by pointer, not taken from the chain position, because null entries are
  // skipped: with a null at position 1, the certificate at position 2 is in row 1. Row 0 is used
  // when nothing matches.
  int row = 0;
  for (int i = 0; i < lv1_->Count(); ++i)
    if (lv1_->certAt(i) == keep) row = i;
  selectRow(row);
  // Called explicitly, since an empty list selects no row and the handler of row changes may not
  // run.
  updateActions();
}

void TChainViewForm::selectRow(int row) {
  // An empty list ends here, which lets fillChainList pass row 0 without checking.
  if (row < 0 || row >= lv1_->Count()) return;
  lv1_->SetSelected(row, true);
  lv1_->SetItemFocused(row);
}

// Draws the path upwards from the certificate as nested items: it is the top item, its signer is
// the child, and that one's signer the grandchild. For a user certificate signed by an
// intermediate under a root, the tree is user, intermediate, root.
void TChainViewForm::buildPathTree(TVyX509* cert) {
  lbl1_->setText("  " + trText("Цепочка сертификатов ключей владельца \"") + qs(cert->commonName()) + "\"");
  tv1_->clear();
  auto* node = new QTreeWidgetItem({qs(cert->commonName())});
  node->setData(0, kChainCertRole, QVariant::fromValue<void*>(cert));
  node->setData(0, kChainPictureRole, chainCertPicture(cert->getFlags()));
  node->setIcon(0, appImageIcon(images_, chainCertPicture(cert->getFlags())));
  tv1_->addTopLevelItem(node);
  std::set<TVyX509*> seen{cert};
  TVyX509* current = cert;
  // A walk bounded by the chain's length: a cycle ends it.
  for (int steps = 0; chain_ != nullptr && steps < chain_->getCount(); ++steps) {
    TVyX509* signer = chain_->findSigner(current);
    // Three ends of the path: no signer in the chain, a self-signed certificate that finds itself,
    // or one met before. If A is signed by B and B by A, the tree holds A and B, and the second A
    // stops the walk.
    if (signer == nullptr || signer == current || !seen.insert(signer).second) break;
    auto* child = new QTreeWidgetItem({qs(signer->getCaption())});
    child->setData(0, kChainCertRole, QVariant::fromValue<void*>(signer));
    child->setData(0, kChainPictureRole, chainCertPicture(signer->getFlags()));
    child->setIcon(0, appImageIcon(images_, chainCertPicture(signer->getFlags())));
    node->addChild(child);
    node = child;
    current = signer;
  }
  tv1_->expandAll();
}

void TChainViewForm::showCertificate(TVyX509* cert) {
  TCString view;
  cert->getView(view, false, nullptr);
  htmlvwrLite1_->setHtml(qs(view));
  // Every view shown is also collected, repeats included, because onSaveHtml writes all of them
  // and not just the current one.
  viewedHtml_ << qs(view);
}

// Closes the dialog with acceptance only when the chain verifies without an error; otherwise it
// stays open and the message names the position that verify stored in index. The emptiness tests
// come first because haveTrustAnchors uses chain_ unchecked.
void TChainViewForm::onOk() {
  if (chain_ == nullptr || chain_->getCount() == 0 || !haveTrustAnchors()) return;
  int index = -1;
  const unsigned code = chain_->verify(&index, nullptr, nullptr);
  if (!vyIsError(code)) {
    accept();
    return;
  }
  chainShowError(this, TCString::format(vlmTranslateString("Проверка %d-того сертификата цепочки !\n %s!"), index,
                                   VRTL_GetTextMessage(code)));
}

// The list is refilled after a failure too, so its rows match whatever the chain holds after the
// attempt. File name and caption change only on success, so the next dialog still proposes the
// last file that was read or written.
bool TChainViewForm::loadChainFile(const TCString& file) {
  if (chain_ == nullptr) return false;
  if (!chain_->readP7(file)) {
    chainShowError(this, TCString::format(vlmTranslateString("Ошибка чтения цепочки из файла \"%s\"!"), file.c_str()));
    fillChainList(true);
    return false;
  }
  fileName_ = file;
  setFileCaption();
  fillChainList(true);
  return true;
}

void TChainViewForm::setFileCaption() {
  setWindowTitle(trText("Цепочка сертификатов") + " \"" + qs(fileName_) + "\"");
}

void TChainViewForm::onLoad() {
  // A copy goes to the dialog, so cancelling leaves fileName_ unchanged.
  TCString file = fileName_;
  if (!openFileDialog(file, vlmTranslateString("Загрузка цепочки сертификатов"),
                      vlmTranslateString("Файлы цепочек(*.p7b)|*.p7b|PEM-файлы цепочек(*.pem)|*.pem|Все файлы|*.*"),
                      "p7b"))
    return;
  loadChainFile(file);
}

void TChainViewForm::onAdd() {
  if (chain_ == nullptr) return;
  TVyX509 first;
  if (!loadCertificateFile("Загрузка первого сертификата цепочки", first, false)) return;
  chain_->load(&first, nullptr, nullptr);
  // Refilling also turns off the add action once the chain holds a certificate.
  fillChainList(true);
}

void TChainViewForm::onSave() {
  if (chain_ == nullptr || chain_->getCount() == 0) return;
  TCString file = fileName_;
  if (!saveFileDialog(file, vlmTranslateString("Сохранение цепочки сертификатов"),
                      vlmTranslateString("Файлы цепочек(*.p7b)|*.p7b|Все файлы|*.*"), "p7b"))
    return;
  if (!chain_->writeP7(file, false)) {
    chainShowError(this, TCString::format(vlmTranslateString("Ошибка записи цепочки в файл \"%s\"!"), file.c_str()));
    return;
  }
  // Taken over after the write has succeeded, so the caption does not name a file that could not
  // be written.
  fileName_ = file;
  setFileCaption();
}

void TChainViewForm::onSaveCrt() {
  if (TVyX509* cert = selectedCert()) saveCertificate(cert);
}

void TChainViewForm::onPrint() {
  if (selectedCert() == nullptr) return;
  QPrintDialog dialog(&printer_, this);
  dialog.setMinMax(1, 9999);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  if (dialog.exec() != QDialog::Accepted) return;
  // Prints what the HTML view shows at the moment, which after a click in the tree can be a signer
  // and not the selected row.
  TKeyViewFormEx::printHtml(printer_, htmlvwrLite1_->toHtml());
}

void TChainViewForm::onSaveHtml() {
  if (selectedCert() == nullptr) return;
  TKeyViewFormEx::saveHtmlToFile(viewedHtml_.join("\n") + "\n", vlmTranslateString("Сохранить в HTML"));
}

// Needs a non-null chain_. The configured roots are tried only when the chain has no anchors yet,
// and the message is shown only if that attempt fails too.
bool TChainViewForm::haveTrustAnchors() {
  if (chain_->trustAnchorCount() > 0 || anchorAtConfiguredRoots(nullptr, *chain_)) return true;
  chainShowError(this, exclaimed(VRTL_lastMesage()));
  return false;
}

// Verifies the selected certificate alone and reports the result; unlike onOk it leaves the dialog
// open either way.
void TChainViewForm::onVerify() {
  TVyX509* cert = selectedCert();
  if (cert == nullptr || chain_ == nullptr || !haveTrustAnchors()) return;
  const unsigned code = chain_->verifyCert(cert, nullptr, nullptr);
  const TCString owner = cert->commonName();
  if (!vyIsError(code)) {
    const TCString text =
        TCString::format(vlmTranslateString("Цепочка сертификатов ключей владельца \"%s\" проверена успешно."),
                         owner.c_str());
    messageBoxView(nullptr, text.c_str(), vlmTranslateString("Информация"), RTL_MB_ICONINFORMATION);
  } else {
    chainShowError(this, TCString::format(vlmTranslateString("Проверка цепочки сертификата ключей владельца \"%s\"!\n %s!"),
                                     owner.c_str(), VRTL_GetTextMessage(code)));
  }
}

// Chooses between three uses: confirming (Continue is offered, loading and saving are not),
// editing (the reverse), and viewing, where both groups are hidden. Visibility is set here once,
// while updateActions changes only the enabled state.
void TChainViewForm::prepare(bool confirm, bool viewOnly) {
  action("actOk")->setVisible(confirm);
  for (const char* n : {"actLoad", "actAdd", "actSave", "actSaveCrt"}) action(n)->setVisible(!confirm && !viewOnly);
  if (confirm) {
    setWindowTitle(trText("Загрузка цепочки сертификатов"));
  } else {
    action("actCancel")->setText(trText("Закрыть"));
    action("actCancel")->setToolTip(trText("Закрыть окно"));
  }
  // Has to follow the visibility changes: hiding the whole load and save group leaves its two
  // toolbar separators side by side.
  removeDoubledSeparators(toolBar_);
  updateActions();
}

// With confirm set, true means that the user continued and onOk verified the chain; closing or
// cancelling gives false. Without it, loading and adding change the caller's chain in place,
// whatever the result.
bool TChainViewForm::confirmChain(TCXCertsChain* chain, bool confirm) {
  TChainViewForm form(chain, activeOrMainForm());
  form.prepare(confirm, false);
  return form.exec() == QDialog::Accepted;
}

// Both flags matter: confirm false hides Continue, and viewOnly true hides the actions that load
// or save, leaving verifying, printing and HTML export.
void TChainViewForm::showChain(TCXCertsChain* chain) {
  TChainViewForm form(chain, activeOrMainForm());
  form.prepare(false, true);
  form.exec();
}
