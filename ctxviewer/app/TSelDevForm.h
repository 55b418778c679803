// The device list dialog: the connected media of one kind, searched by a
// substring and sorted by column; an HSM token can be checked before it is
// accepted (its owner certificate's rights and profile).
#pragma once

#include <QDialog>
#include <QStringList>
#include <QTreeWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "rtl/TCString.h"
#include "rtl/TCStringList.h"

class QAction;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;
class TCCompStorage;
class TCP11Slot;
class TCXCertsChain;
class THistoryEdit;

// The device list's view; its column widths are the stored property "Columns".
class TSelDevList : public QTreeWidget {
  Q_OBJECT
  Q_PROPERTY(QStringList Columns READ columnWidths WRITE setColumnWidths)
 public:
  using QTreeWidget::QTreeWidget;
  QStringList columnWidths() const;
  // Widths in column order; texts that are no positive number leave their column as it is.
  void setColumnWidths(const QStringList& widths);
};

// Reads the device list again for the dialog's refresh; the number found.
using TDeviceListReader = std::function<int(TCStringList& list)>;
// The labels of the tokens a device list names, in its order ("" where none is known).
using TDeviceLabelReader = std::function<std::vector<TCString>(const TCStringList&)>;

class TSelDevForm : public QDialog {
  Q_OBJECT
 public:
  // list: the device names; check: an HSM token is checked before it is
  // accepted; simple: only the name column. In full mode a name whose list
  // object is a slot (TCP11Slot, alive while the dialog is) shows the token's
  // label and serial.
  TSelDevForm(const TCStringList& list, bool check, bool simple, QWidget* owner = nullptr);

  QTreeWidget* list() const { return lv1; }
  THistoryEdit* searchEdit() const { return hst1; }
  QWidget* searchPanel() const { return pnl1; }
  QToolButton* forwardButton() const { return btn3; }
  QToolButton* backwardButton() const { return btn4; }
  QAction* selectAction() const { return act1; }
  QAction* infoAction() const { return actInfo; }
  QPushButton* selectButton() const { return btn1; }
  QAction* refreshAction() const { return actRefresh; }
  QPushButton* refreshButton() const { return btnRefresh; }
  // Offers the refresh, which fills the list from what the reader reads
  // (hidden while there is none).
  void setListReader(TDeviceListReader reader);
  // Simple mode: a second column shows each token's label beside its name,
  // as the reader gives them for the listed names (now and after each refresh).
  void setLabelReader(TDeviceLabelReader reader);
  bool simpleMode() const { return simpleMode_; }
  // The text of the selected item ("" when none).
  TCString selectedName() const;
  // The slot object of the selected item (full mode), or null.
  TCP11Slot* selectedSlot() const;

  void act1Execute();
  void actInfoExecute();
  // Reads the list again and shows it; the device chosen before stays chosen while it is listed.
  void actRefreshExecute();
  void hst1Change();
  void searchForward();
  void searchBackward();
  void lv1ColumnClick(int column);

  // The process-wide sort state: column and direction (1 or -1).
  static int sortColumn();
  static int sortDirection();
  static void resetSort();

 private:
  // Adds an item for each device; an item whose string carries a slot
  // object (full mode) shows that token's label and serial.
  void fillList(const TCStringList& list);
  void showLabels();
  bool selectionAccepted();
  void updateActions();
  // Looks for the search text from index `from` in the direction `step`.
  void search(int from, int step);
  void sortItems();

  TSelDevList* lv1;
  QWidget* pnl1;
  QLabel* lbl1;
  THistoryEdit* hst1;
  QToolButton* btn3;
  QToolButton* btn4;
  QWidget* pnl2;
  QPushButton* btn1;
  QPushButton* btn2;
  QPushButton* btnInfo;
  QPushButton* btnRefresh;
  QAction* act1;
  QAction* actInfo;
  QAction* actRefresh;
  TDeviceListReader reader_;
  TDeviceLabelReader labelReader_;
  // The devices the last refresh read (their objects live as long as the dialog).
  TCStringList refreshed_;
  TCCompStorage* cmpstrg1;
  bool simpleMode_ = true;
  bool checkOnSelect_ = false;
};

// The devices of the kind a container name begins with (VyX_GetDevicesList),
// read off the GUI thread under the progress window (no Cancel: PKCS#11
// calls cannot be abandoned); the number found.
int readDeviceList(const char* name, TCStringList& list);
// The same after the token modules of the kind were asked to list the
// tokens made since they were loaded.
int rereadDeviceList(const char* name, TCStringList& list);
// The labels of the tokens the names name, read off the GUI thread as above.
std::vector<TCString> readDeviceLabels(const TCStringList& names);
// Shows the dialog the password prompt's way: simple unless the name is an
// HSM name ('$' first), with checking, its refresh reading the devices of the
// name's kind again; on OK the name becomes the chosen device.
bool chooseDevice(const TCStringList& list, TCString& name);
// Whether an HSM token may be used by this program: "" when it may, else the
// reason it is refused.
TCString checkToken(const char* tokenName);
// Where the dialog's "Сертификат" shows a token's certificates: the first
// one alone (fewer than two) or the whole chain. The main window installs the
// object and chain views; without a viewer the action only loads them.
using TTokenCertificatesViewer = std::function<void(QWidget* owner, TCXCertsChain& chain)>;
void setTokenCertificatesViewer(TTokenCertificatesViewer viewer);
