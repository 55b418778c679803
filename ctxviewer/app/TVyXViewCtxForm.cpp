#include "ctxviewer/app/TVyXViewCtxForm.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "api/csp/x509_csp.h"
#include "core/common/cfg_macros.h"
#include "core/common/result_codes.h"
#include "core/x509/certs_chain.h"
#include "ctxviewer/app/ObjectDialogs.h"
#include "ctxviewer/model/TCCtxViewerConfig.h"
#include "ctxviewer/app/TChainViewForm.h"
#include "ctxviewer/app/TCtxListsViewFrame.h"
#include "ctxviewer/app/TKeyViewFormEx.h"
#include "ctxviewer/app/TSelDevForm.h"
#include "ctxviewer/app/TViewPrivatesFrameEx.h"
#include "api/db/filter_descriptors.h"
#include "ctxviewer/app/TNctxLoadPaswordPrompt.h"
#include "ctxviewer/app/TVyXCViewerConfigForm.h"
#include "ctxviewer/app/startup_switches.h"
#include "ctxviewer/config/TCUpdateParsDlg.h"
#include "ctxviewer/config/app_macros.h"
#include "ctxviewer/config/shipped_data.h"
#include "ctxviewer/config/system_descriptor.h"
#include "ctxviewer/config/update_config.h"
#include "ctxviewer/config/update_now.h"
#include "ctxviewer/config/update_run.h"
#include "ctxviewer/framework/FormsTranslation.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/framework/TCCompStorage.h"
#include "ctxviewer/framework/foreign_texts.h"
#include "ctxviewer/framework/qtext.h"
#include "rtl/files.h"
#include "rtl/log.h"
#include "rtl/messages.h"

namespace {
constexpr uint32_t kHsmCertFlagsDisabled = 0x600021u;

// The shipped data files (the descriptor among them, which is read next)
// reach the user's data folder once; files already there stay.
void installShippedDescriptor(const TCString&) { installShippedData(); }
}  // namespace

TVyXViewCtxForm::TVyXViewCtxForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("VyXViewCtxForm");
  setWindowTitle(trText("Модуль работы с ключевым контейнером"));
  stat1 = new QStatusBar(this);
  stat1->setObjectName("stat1");
  setStatusBar(stat1);
  pgc1 = new QTabWidget(this);
  pgc1->setObjectName("pgc1");
  ts1 = new QWidget(pgc1);
  ts1->setObjectName("ts1");
  new QVBoxLayout(ts1);
  ts2 = new QWidget(pgc1);
  ts2->setObjectName("ts2");
  new QVBoxLayout(ts2);
  pgc1->addTab(ts1, trText("Кратко"));
  pgc1->addTab(ts2, trText("Подробно"));
  setCentralWidget(pgc1);
  cfrmtransl1 = new TCFormTranslator(this);
  cfrmtransl1->setObjectName("cfrmtransl1");
  cfrmtransl1->setProperty("DefLanguageID", 1);
  cfrmtransl1->setProperty("PropsToChange", QString("Caption,Hint,Items"));
  cfrmtransl1->setProperty("UseMarkers", true);
  cmpstrg1 = new TCCompStorage(this);
  cmpstrg1->setObjectName("cmpstrg1");
  cmpstrg1->setProperty("RegKey", QString("Software\\Velmar\\VyX509\\CtxViewer\\"));
  cmpstrg1->setProperty("ValueName", QString(TCCompStorage::kFormNameMarker));
  cmpstrg1->setProperty("StorePosition", true);
  resize(1072, 598);

  // The brief view brings the menu and the tool bar of the window.
  briefFrame_ = new TViewPrivatesFrameEx(this);
  QMenuBar* menu = briefFrame_->mainMenu();
  menu->setParent(this);
  setMenuBar(menu);
  menu->show();
  QMenu* language = menu->addMenu(trText("Язык интерфейса "));
  language->setObjectName("NLang");
  // The main window's translator lists the languages; the choice applies at the next start.
  cfrmtransl1->setProperty("Active", true);
  cfrmtransl1->newLangMenuItem(language);
  QToolBar* bar = briefFrame_->toolBar();
  addToolBar(Qt::TopToolBarArea, bar);
  bar->show();
  ts1->layout()->setContentsMargins(0, 0, 0, 0);
  ts1->layout()->addWidget(briefFrame_);
  translateComponentProperties(briefFrame_);
  detailsFrame_ = new TCtxListsViewFrame(this, nullptr);
  ts2->layout()->setContentsMargins(0, 0, 0, 0);
  ts2->layout()->addWidget(detailsFrame_);
  briefFrame_->setDetailsFrame(detailsFrame_);
  translateComponentProperties(detailsFrame_);
  // Token certificates and update information in the program's own views.
  setTokenCertificatesViewer([](QWidget*, TCXCertsChain& chain) {
    if (chain.getCount() < 2) showObject(chain.at(0), false, "Просмотр");
    else TChainViewForm::showChain(&chain);
  });
  setUpdateInfoViewer([](QWidget*, const QString& title, const QString& html) {
    const QByteArray caption = title.toUtf8();
    showHtmlText(html, 0, caption.constData(), "");
  });
  pgc1->setCurrentWidget(ts1);
  connect(pgc1, &QTabWidget::currentChanged, this, &TVyXViewCtxForm::pgc1Change);
  mediaOptions = kMediaHsmOnOpen | kMediaHsmOnSave;
  openContainer = [this] { return static_cast<uint32_t>(briefFrame_->openContainer()); };
}

TVyXViewCtxForm::~TVyXViewCtxForm() = default;

TVyX509Csp* TVyXViewCtxForm::ownCsp() const { return briefFrame_->csp(); }

void TVyXViewCtxForm::pgc1Change() {
  detailsFrame_->setViewActive(pgc1->currentWidget() == ts2);
  briefFrame_->updateActions();
}

bool TVyXViewCtxForm::startWork(bool openFirstContainer) {
  installMessageView();
  installForeignTextLeads();
  enableDebugLog(getDBGLogDir().c_str());
  setupApplicationMacros(nullptr);
  show();
  repaint();
  TCCtxViewerConfig& settings = programViewerConfig();
  settings.loadConfig();
  // "-config": the container view's settings dialog, which also sets up the CA client and the digest mapping.
  if (configAtStart) {
    if (auto* brief = dynamic_cast<TViewPrivatesFrameEx*>(briefFrame_))
      brief->editSettings();
    else
      runViewerSettingsDialog(this);
  }

  // Program files: a started update may need the program to end.
  // The progress window shows only when the settings ask for a check now.
  if (updateCheckDueAtStart()) {
    TCUpdationCtx programUpdate;
    programUpdate.askUser = &askUserInMessageBox;
    runUpdateWithProgress(trText("Проверка наличия обновлений программы..."), kUpdateRunAtStart, &programUpdate,
                          nullptr);
    if ((programUpdate.resultFlags & kUpdateMustClose) != 0) return false;
  }

  // Service files, when the settings ask for them.
  const TCString serviceAddress = serviceUpdateAddress(settings);
  if (!serviceAddress.isEmpty()) {
    TCUpdationCtx serviceUpdate;
    VY_HLogFmtText(0, "%s", vlmTranslateString("Поиск обновлений служебных файлов..."));
    runUpdateWithProgress(trText("Поиск обновлений служебных файлов..."), kUpdateRunServiceFiles, &serviceUpdate,
                          serviceAddress.c_str());
  }

  // The shipped data reaches the user's folder first: the descriptor found
  // there under the program's name is the one to load.
  installShippedDescriptor(getSystemDescriptorPath());
  const TCString descriptor = getSystemDescriptorPath();
  if (!loadSystemDescriptor(descriptor.c_str(), descriptorMacCheckEnabled())) {
    showMessageView(qs(exclaimed(VRTL_lastMesage())), mkError, msgButton(mbOK));
    return false;
  }
  // The choices of the filter boxes (revocation reasons of the CRL view and
  // the like), with the profiles the descriptor just named.
  initFBDescriptors();
  updateNowVisible_ = readUpdateMode() != 0;
  checkKeysAfterOpen = getDescriptorBool("app\\flags.startupCheckCtx", true);
  tokenCopyAllowed = getDescriptorBool("app\\flags.cpytkn", true);
  TViewPrivatesFrame::setTokenCopyAllowed(tokenCopyAllowed);
  return openFirstContainer ? openContainerLoop() : true;
}

namespace {
// A wrong password, or a file that cannot be read as a container (missing,
// truncated, damaged): the start-up panel asks again, the message shown.
bool promptAgainAfter(uint32_t rc) {
  switch (rc) {
    case vyrc::kWrongPassword:
    case vyrc::kReadError:
    case vyrc::kFileOpenFailed:
    case vyrc::kAsn1DecodeFailed:
    case vyrc::kWrongStructure:
    case vyrc::kIntegrityError:
    case vyrc::kParseError:
    case vyrc::kWrongObjectType:
      return true;
    default:
      return false;
  }
}
}  // namespace

bool TVyXViewCtxForm::openContainerLoop() {
  registerGlobalIntValue("disabledTknCertFlags", caHsmMode ? 1u : kHsmCertFlagsDisabled);
  uint32_t rc;
  do {
    rc = openContainer ? openContainer() : vyrc::kCancelled;
  } while (promptAgainAfter(rc));
  if (!vyIsError(rc)) return true;
  if (rc == vyrc::kContainerEmpty) {
    pgc1->setCurrentWidget(ts2);
    pgc1->setTabVisible(pgc1->indexOf(ts1), false);
    return true;
  }
  return false;
}
