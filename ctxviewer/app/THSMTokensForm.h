// The HSM token window: picks an HSM token as the medium of a key container
// and, when a new container is being made, manages the list of HSM tokens:
// adds a token from the HSM's slots, initialises it (label, administrator
// password, and the default start password as user PIN), unlocks a blocked
// user PIN, removes it from the list, shows its certificates, exports the
// list and closes every session on its slot. The token calls run off the GUI
// thread under the progress window, which has no Cancel: a PKCS#11 call
// cannot be abandoned half-way.
#pragma once

#include <QDialog>
#include <cstdint>

#include "core/common/result_codes.h"
#include "ctxviewer/model/TCHSMTokens.h"
#include "rtl/secret.h"

class QAction;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TCCompStorage;
class TCP11Slot;

class THSMTokensForm : public QDialog {
  Q_OBJECT
 public:
  explicit THSMTokensForm(QWidget* owner = nullptr);
  ~THSMTokensForm() override;

  // Fills the list view from the token list; management mode shows the
  // panel and the actions that change the list.
  void setup(bool management, const char* presetLabel);
  void fillList();
  QTreeWidgetItem* showToken(TCHSMTokenDescriptor* entry, QTreeWidgetItem* item = nullptr);
  // The selected entry (none unless exactly one item is selected).
  TCHSMTokenDescriptor* selectedEntry() const;
  void selectEntry(const TCHSMTokenDescriptor* entry);
  bool managementMode() const;

  uint32_t checkBeforeInit(TCHSMTokenDescriptor* entry);
  bool editTokenProps(TCHSMTokenDescriptor* entry, TCSecret& adminPassword);
  uint32_t initToken(TCHSMTokenDescriptor* entry, TCP11Slot& slot, TCString& errorText);
  bool initTokenWithDialog(TCHSMTokenDescriptor* entry, TCP11Slot& slot);
  bool initializeToken(TCHSMTokenDescriptor* entry);
  bool resetUserPin(TCHSMTokenDescriptor* entry);
  // Writes the list ("name=..; caption=..; serial=..; slot=..") to the file.
  bool exportList(const TCString& file);

  void actOkExecute();
  void actAddExecute();
  void actDeleteExecute();
  void actInitializeExecute();
  void actViewExecute();
  void actResetPinExecute();
  void actExportExecute();
  void actCloseAllExecute();
  void actNewExecute();
  void actListExecute();
  void updateActions();

  QTreeWidget* list() const { return alv1; }
  QWidget* managePanel() const { return pnl3; }
  QWidget* buttonPanel() const { return pnl2; }
  QMenu* popupMenu() const { return pm1; }
  QAction* action(const char* name) const;
  const TCString& presetLabel() const { return presetLabel_; }
  const TCString& lastInitialized() const { return lastToken_; }
  TCHSMTokens* tokens() const { return tokens_; }

 private:
  QTreeWidgetItem* itemOf(const TCHSMTokenDescriptor* entry) const;
  void appendEntry(TCHSMTokenDescriptor* entry);

  TCString presetLabel_;
  TCHSMTokens* tokens_;
  TCString lastToken_;

  QTreeWidget* alv1;
  QWidget* pnl2;
  QPushButton* btnOk;
  QPushButton* btnCancel;
  QWidget* pnl3;
  QPushButton* btnAdd;
  QPushButton* btnChange;
  QPushButton* btnView;
  QPushButton* btnClear;
  QPushButton* btnResetPin;
  QPushButton* btnClear1;
  QAction* actOk;
  QAction* actCancel;
  QAction* actAdd;
  QAction* actDelete;
  QAction* actInitialize;
  QAction* actView;
  QAction* actResetPin;
  QAction* actExport;
  QAction* actCloseAll;
  QAction* actNew;
  QAction* actList;
  QMenu* pm1;
  TCCompStorage* cmpstrg1;
};

// Opens the window on the process-wide token list: false at once when the
// list is empty and cannot be loaded. On OK with a token chosen, the device
// name becomes "$:<token name>".
bool selectHSMToken(TCString& deviceName, bool management, const char* presetLabel);
