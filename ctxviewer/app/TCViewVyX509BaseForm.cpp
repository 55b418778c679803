/*
 * Builds the HTML window for one PKI object and finds the desktop-layout INI file. setObject
 * renders the object, puts a CRL's entries in a panel below the view and gives each issuer it
 * finds a tab of its own. Each page carries its object as a raw pointer in the property
 * "vyObject"; printing and saving read it back through currentPageObject, so they follow the
 * active tab. The form does not delete these objects, so they have to outlive it. showObjectWindow
 * runs the whole sequence modally.
 */
#include "ctxviewer/app/TCViewVyX509BaseForm.h"

#include <QAction>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <vector>

#include "core/common/cfg_macros.h"
#include "core/crl/crl_object.h"
#include "core/objects/class_table.h"
#include "core/objects/pki_base.h"
#include "core/requests/rev_req.h"
#include "core/x509/x509_cert.h"
#include "core/x509/x509_html.h"
#include "ctxviewer/app/ObjectDialogs.h"
#include "ctxviewer/app/TCRLContentFrame.h"
#include "ctxviewer/framework/HtmlView.h"
#include "ctxviewer/framework/TCCompStorage.h"
#include "ctxviewer/framework/qtext.h"
#include "rtl/files.h"
#include "rtl/settings.h"

namespace {
constexpr bool kObjViewScreenForm = false;
constexpr bool kObjViewPrintForm = true;

// The reserve is just a starting capacity of 32 KB that spares regrowth while getView appends;
// longer views still fit.
QString objectViewHtml(TVyX509Base* object, bool form) {
  TCString text;
  text.str().reserve(0x8000);
  object->getView(text, form, nullptr);
  return qs(text);
}
}  // namespace

TCViewVyX509BaseForm::TCViewVyX509BaseForm(QWidget* owner) : TKeyViewFormEx(owner) {
  setObjectName("TCViewVyX509BaseForm");
  // The inherited HTML view leaves the base form's layout here and goes into the first tab page,
  // so the base class's code keeps working on the same widget.
  body_->removeWidget(htmlLite1_);
  auto* split = new QSplitter(Qt::Vertical, this);
  split->setObjectName("spl1");
  pgc1_ = new QTabWidget(split);
  pgc1_->setObjectName("pgc1");
  auto* ts1 = new QWidget();
  ts1->setObjectName("ts1");
  auto* l = new QVBoxLayout(ts1);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(htmlLite1_);
  pgc1_->addTab(ts1, trText("Объект"));
  // With one page there is nothing to choose; addIssuerPage shows the bar again once a second page
  // exists.
  pgc1_->tabBar()->hide();
  pnl2_ = new QWidget(split);
  pnl2_->setObjectName("pnl2");
  pnl2_->hide();
  body_->addWidget(split);
  actViewCRLElements_ = new QAction(trText("Показать список элементов"), this);
  actViewCRLElements_->setObjectName("actViewCRLElements");
  actViewCRLElements_->setVisible(false);
  store_->addStoredProp("pnl1.Height");
  store_->addStoredProp("pnl2.Height");
}

TCViewVyX509BaseForm::~TCViewVyX509BaseForm() = default;

// Asks isHidden, not isVisible: a bar that was not hidden explicitly counts as visible even before
// the window itself is on screen.
bool TCViewVyX509BaseForm::tabsVisible() const { return !pgc1_->tabBar()->isHidden(); }

void TCViewVyX509BaseForm::setObject(TVyX509Base* object) {
  objectHtml_.clear();
  shownObject_ = object;
  pgc1_->widget(0)->setProperty("vyObject", QVariant::fromValue<void*>(object));
  actViewCRLElements_->setVisible(false);
  if (object == nullptr) {
    pnl2_->hide();
    // The frame is told to drop its CRL, since the caller may free the former object after this
    // call.
    if (crlFrame_ != nullptr) crlFrame_->showCRL(nullptr);
    setHtml(objectHtml_);
    return;
  }
  objectHtml_ = objectViewHtml(object, kObjViewScreenForm);
  // A revocation request is shown together with the certificate it revokes, appended after a rule.
  // Without such a certificate the request's own view stands alone.
  if (object->getClass() == kVyXClassRevocationRequest) {
    auto* rev = dynamic_cast<TVyXRevReq*>(object);
    TVyX509* revoked = rev != nullptr ? rev->revokedCert(false) : nullptr;
    if (revoked != nullptr) {
      TCString title;
      getRevokedCertCaption(revoked, rev->getRevokeReason(), title);
      TCString view;
      revoked->getView(view, kObjViewScreenForm, title.c_str());
      objectHtml_ += "<hr>" + qs(view);
    }
  }
  // A CRL (archival ones too) lists its entries below the view.
  if (auto* crl = dynamic_cast<TVyXCrl*>(object)) {
    // The list frame is made at the first CRL and reused for later ones, so other objects do not
    // pay for it.
    if (crlFrame_ == nullptr) {
      auto* l = new QVBoxLayout(pnl2_);
      l->setContentsMargins(0, 0, 0, 0);
      crlFrame_ = new TCRLContentFrame(pnl2_);
      l->addWidget(crlFrame_);
    }
    // Reset before showCRL, so that conditions entered for the previous CRL do not narrow the new
    // one.
    crlFrame_->resetFilter();
    crlFrame_->showCRL(crl);
    pnl2_->show();
  } else {
    pnl2_->hide();
    if (crlFrame_ != nullptr) crlFrame_->showCRL(nullptr);
  }
  setHtml(objectHtml_);

  const TCString owner = object->commonName();
  QString caption;
  if (object->getClass() == kVyXClassArchivalCrl) {
    caption = qs(TCString::format(vlmTranslateString("%s, издатель: %s"), object->caption(), owner.c_str()));
  } else {
    caption = qs(TCString::format(vlmTranslateString("%s ключа%s"), object->caption(),
                                  object->getKindDescirption(false).c_str()));
    if (!owner.isEmpty()) caption += trText(" владельца \"") + qs(owner) + "\"";
  }
  // Set even while the tab bar is hidden; the text becomes visible as soon as an issuer page is
  // added.
  pgc1_->setTabText(0, caption);

  if (object->getIssuerCrt() != nullptr) {
    const int c = object->getClass();
    // The prefix ends with an opening quote that addIssuerPage closes after the issuer's name.
    const QString prefix = (c == kVyXClassCertificate || c == kVyXClassCrl || c == kVyXClassArchivalCrl)
                               ? trText("Издатель: \"")
                               : trText("Удостоверитель: \"");
    for (int i = 0; i < object->getIssuersCount(); ++i) {
      TVyX509Base* issuer = object->getIssuerCrtNum(i);
      // The first null ends the loop, even if getIssuersCount promised more.
      if (issuer == nullptr) break;
      addIssuerPage(issuer, prefix);
    }
  }
}

void TCViewVyX509BaseForm::addIssuerPage(TVyX509Base* issuer, const QString& prefix) {
  auto* page = new QWidget();
  page->setProperty("vyObject", QVariant::fromValue<void*>(issuer));
  auto* l = new QVBoxLayout(page);
  l->setContentsMargins(0, 0, 0, 0);
  auto* viewer = newHtmlView(page);
  // count() is read before addTab, so with the object on page 0 the first issuer's viewer is named
  // issuerViewer1.
  viewer->setObjectName(QString("issuerViewer%1").arg(pgc1_->count()));
  viewer->setOpenLinks(false);
  viewer->setFont(htmlLite1_->font());
  viewer->setFrameShape(htmlLite1_->frameShape());
  viewer->setPalette(htmlLite1_->palette());
  viewer->setContextMenuPolicy(htmlLite1_->contextMenuPolicy());
  applyHtmlBackground(viewer);
  viewer->setHtml(objectViewHtml(issuer, kObjViewScreenForm));
  l->addWidget(viewer);
  pgc1_->addTab(page, prefix + qs(issuer->commonName()) + "\"");
  pgc1_->tabBar()->show();
}

TVyX509Base* TCViewVyX509BaseForm::currentPageObject() const {
  if (tabsVisible() && pgc1_->currentWidget() != nullptr)
    return static_cast<TVyX509Base*>(pgc1_->currentWidget()->property("vyObject").value<void*>());
  return shownObject_;
}

// A revocation request returns the stored screen HTML, because that text includes the revoked
// certificate, which a fresh view of the request would lack. Other objects are rendered anew in
// print form.
QString TCViewVyX509BaseForm::printHtmlText() {
  TVyX509Base* object = currentPageObject();
  if (object == nullptr) return {};
  if (object->getClass() == kVyXClassRevocationRequest) return objectHtml_;
  return objectViewHtml(object, kObjViewPrintForm);
}

QString TCViewVyX509BaseForm::saveHtmlText() {
  TVyX509Base* object = currentPageObject();
  if (object == nullptr) return {};
  if (object->getClass() == kVyXClassRevocationRequest) return objectHtml_;
  if (auto* crl = dynamic_cast<TVyXCrl*>(object)) {
    TCString text;
    // Room is estimated from the entry count: 10000 entries reserve 10000 * 100 + 16384 = 1016384
    // bytes. The cast comes first so that the product is computed in size_t.
    text.str().reserve(static_cast<size_t>(crl->totalRev()) * 100 + 0x4000);
    crl->htmlView(text, kObjViewPrintForm);
    return qs(text);
  }
  return objectViewHtml(object, kObjViewPrintForm);
}

void TCViewVyX509BaseForm::done(int r) {
  // The layout is stored while the panels still exist with their final sizes, before the frame
  // goes and the base class closes the dialog.
  store_->store();
  delete crlFrame_;
  crlFrame_ = nullptr;
  TKeyViewFormEx::done(r);
}

// The form lives on the stack and exec blocks, so the object has to stay valid until the call
// returns. Button mode 3 leaves out the title label.
int showObjectWindow(TVyX509Base* object, int buttonMode, const char* title, const char* prefix) {
  TCViewVyX509BaseForm form(activeOrMainForm());
  const QString caption = qs(prefix) + " " + qs(title);
  form.setWindowTitle(caption);
  form.setObject(object);
  if (buttonMode != 3) form.showTitleLabel(caption);
  form.setButtonMode(buttonMode);
  return form.exec();
}

// An APPL value of "abc" gives "abc_dsk.ini". Folders with an empty path are skipped, while the
// install's path is appended unconditionally as the last element; findDesktopIni relies on both
// that position and the list never being empty.
std::vector<TCString> desktopIniCandidates() {
  const TCString appl = getCFGMacroValue("APPL");
  const TCString name = appl.isEmpty() ? TCString("lst_dsk.ini") : appl + TCString("_dsk.ini");
  std::vector<TCString> paths;
  for (const TCString& folder : {getCFGMacroValue("PUBLIC"), getCFGMacroValue("APPLDATA"), TCSettings::settingsDir()})
    if (!folder.isEmpty()) paths.push_back(makePathName(folder.c_str(), name.c_str()));
  paths.push_back(getShippedDataPathName(name.c_str()));
  return paths;
}

// The install's entry is recognised by its address in the vector, not by its text, so an equal
// path earlier in the list would still be offered for writing.
TCString findDesktopIni(bool writable) {
  const std::vector<TCString> paths = desktopIniCandidates();
  for (const TCString& path : paths) {
    // The install's file is read, never written.
    if (writable && &path == &paths.back()) break;
    if (fileExists(path.c_str())) return path;
  }
  return {};
}
