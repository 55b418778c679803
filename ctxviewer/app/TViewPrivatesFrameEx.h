// The container view of the main window: the container view with the actions
// that involve new keys and the certification authority. Planned and early
// key changes, adding key-agreement keys, passing new requests on (sent to
// the CA service or saved as ".rq7" files), the status of a request, loading
// issued certificates, blocking the own certificate, sweeping expired
// material out of the container, and the "Сервис" menu (settings, program
// updates, style, about box). Every CA exchange goes through one CA client
// that the frame owns while the settings ask for the CA service.
#pragma once

#include <functional>

#include <cstdint>

#include "api/flatapi/VyX509API.h"
#include "core/container/keys_context.h"
#include "ctxviewer/app/TViewPrivatesFrame.h"
#include "rtl/TCString.h"

class QMenu;
class QToolButton;
class TVyXCspJCMPClient;
struct TVyNDefKeysChkInfo;

class TViewPrivatesFrameEx : public TViewPrivatesFrame {
  Q_OBJECT
 public:
  // The key kinds of a container's first keys (kKind* of the keys context).
  static constexpr unsigned kStartKeys = kKindSigningKeys | kKindAgreementKeys;

  explicit TViewPrivatesFrameEx(QWidget* owner = nullptr);
  ~TViewPrivatesFrameEx() override;

  unsigned openContainer() override;
  void setDetailsFrame(TCtxListsViewFrame* frame) override;
  void updateActions() override;

  bool hasCAClient() const { return caClient_ != nullptr; }
  TVyXCspJCMPClient* caClient() const { return caClient_; }
  // Creates, reconfigures or drops the CA client as the program settings say.
  void setupCAClient();
  // The settings dialog; on OK the settings are stored and saved, the digest
  // mapping mode set and the CA client set up again. The result of saving
  // (false also when cancelled).
  bool editSettings();
  // The planned key change: checks the keys, asks when some are due and
  // changes them on Yes. With reportNothingDue an information box says that
  // nothing is due. The result code of the check or the change.
  unsigned checkAndChangeKeys(bool reportNothingDue);
  // Changes the keys the record names as due (a start-key change makes both
  // kinds at once) and passes their requests on.
  unsigned changeDueKeys(TVyNDefKeysChkInfo& record);
  // Passes the requests of the kinds on: to the CA client, or into files.
  void passNewRequests(unsigned kindBits);
  void saveNewRequests(unsigned kindBits);
  // Saves the signed signing (2) or key-agreement (8) request into a file the
  // user chooses; false when the user cancelled or the write failed.
  bool saveRequestFile(int kind);
  // The name files of this container are proposed under.
  TCString containerBaseName();
  void updateCertificateImportMenu();

  // The actions.
  void actCheckAndChangeKeys() { checkAndChangeKeys(true); }
  // The early key change of the selected certificate.
  void actChgKeys();
  void actAddEncodeKey();
  void actSendSelReq();
  void actCheckStatus();
  void actImportCertHTTP();
  void actLockCert();
  void actSweep();
  void actEditUpdatePars();
  void actUpdateNow();
  void actAbout();
  void showStyleWindow();

  QMenu* serviceMenu() const { return serviceMenu_; }
  QToolButton* requestButton() const { return btnRequest_; }
  QToolButton* importButton() const { return btnImportCert_; }
  // The tool-bar entry of the certificate button (its visibility).
  QAction* importButtonSlot() const { return importSlot_; }
  // The "Сохранить запрос" entry of the "Контейнер" menu: a sub-menu while
  // requests may be sent, else the save action itself.
  QAction* requestMenuEntry() const;
  QAction* importMenuEntry() const;
  // The page whose tab is current (1-4), 0 when none.
  int activePage() const;

 private:
  void buildComponents();
  // Puts the "send / save" sub-menu (plain = false) or the save action itself
  // (plain = true) in the place of the request save entry of the menu.
  void buildRequestSaveMenu(QMenu* menu, QAction*& entry, QMenu*& subMenu, bool plain);
  void updateChangeAction(TVyX509Base* current);
  void requestButtonClicked();
  void importButtonClicked();
  // One exchange with the CA off the GUI thread, under a progress window
  // with the text; Cancel abandons it. False when it was cancelled.
  bool exchangeWithCA(const char* text, const std::function<void()>& exchange);

  TVyXCspJCMPClient* caClient_ = nullptr;
  QMenu* containerMenu_ = nullptr;
  QMenu* serviceMenu_ = nullptr;
  QMenu* pm1_ = nullptr;
  QMenu* pm2_ = nullptr;
  // The request save entries of the main menu and of the details frame's pop-up.
  QAction* requestEntry_ = nullptr;
  QMenu* requestSubMenu_ = nullptr;
  QAction* detailsRequestEntry_ = nullptr;
  QMenu* detailsRequestSubMenu_ = nullptr;
  // The certificate import entry of the main menu (a sub-menu with the CA client).
  QMenu* importSubMenu_ = nullptr;
  QToolButton* btnRequest_ = nullptr;
  QToolButton* btnImportCert_ = nullptr;
  QAction* importSlot_ = nullptr;
  QAction* chgKeysSeparator_ = nullptr;
};
