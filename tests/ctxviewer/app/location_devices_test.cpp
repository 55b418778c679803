// Devices in the location frame: a SoftHSM2 token is listed for its kind,
// and a bare kind with exactly one connected device takes it without asking
// (its serial as pkcs11-tool reports it); the device list dialog's search,
// sorting, simple mode and selection.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <fstream>
#include <string>

#include "api/devices/device_api.h"
#include "api/flatapi/VyX509API.h"
#include "core/common/cfg_macros.h"
#include "ctxviewer/app/TCtxPtromptFrame.h"
#include "ctxviewer/app/TSelDevForm.h"
#include "ctxviewer/app/startup_switches.h"
#include "ctxviewer/components/THistoryEdit.h"
#include "ctxviewer/gui_test_env.h"
#include "p11/cryptoki/p11_lib.h"
#include "rtl/TCStringList.h"
#include "tests/support/oracle.h"

namespace {
namespace devices {

constexpr const char* kSoftHsmModule = "/usr/lib/softhsm/libsofthsm2.so";

// One SoftHSM2 token in a folder of this process, and the token-kind
// descriptor naming SoftHSM2 as the passive kind '#'. The serial of the
// token as pkcs11-tool lists it ("" when the set-up failed).
std::string softHsmSerial() {
  static const std::string serial = [] {
    const std::string folder = guitest::tempRoot() + "/softhsm";
    mkdir(folder.c_str(), 0700);
    mkdir((folder + "/tokens").c_str(), 0700);
    std::ofstream(folder + "/softhsm2.conf")
        << "directories.tokendir = " << folder << "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n";
    setenv("SOFTHSM2_CONF", (folder + "/softhsm2.conf").c_str(), 1);
    int status = 0;
    guitest::runCommand("softhsm2-util --init-token --free --label vy-location --so-pin 12345678 --pin 11111111 "
                        ">/dev/null 2>&1",
                        &status);
    if (status != 0) return std::string();
    const std::string list = guitest::runCommand(std::string("pkcs11-tool --module ") + kSoftHsmModule + " -L 2>/dev/null");
    const size_t at = list.find("serial num");
    if (at == std::string::npos) return std::string();
    const size_t colon = list.find(':', at);
    std::string value = list.substr(colon + 1, list.find('\n', colon) - colon - 1);
    value.erase(0, value.find_first_not_of(' '));
    value.erase(value.find_last_not_of(' ') + 1);
    std::ofstream(folder + "/p11Depot.xcfg")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<p11Depot>\n <supportTokens>\n  <SHM id=\"5\" "
           "caption=\"SoftHSM\" devChars=\"#\" flags=\"10\" dll=\""
        << kSoftHsmModule << "\"/>\n </supportTokens>\n</p11Depot>\n";
    chmod((folder + "/p11Depot.xcfg").c_str(), 0644);
    registerCFGMacro("APPLDATA", folder.c_str());
    // The modules are read from the descriptor once a process: a test before
    // this one (a program start) may have read another descriptor already.
    doneP11Lib();
    initP11Lib();
    return value;
  }();
  return serial;
}

// The token's label as pkcs11-tool lists it.
std::string softHsmLabel() {
  const std::string list = guitest::runCommand(std::string("pkcs11-tool --module ") + kSoftHsmModule + " -L 2>/dev/null");
  const size_t at = list.find("token label");
  if (at == std::string::npos) return std::string();
  const size_t colon = list.find(':', at);
  std::string value = list.substr(colon + 1, list.find('\n', colon) - colon - 1);
  value.erase(0, value.find_first_not_of(' '));
  value.erase(value.find_last_not_of(' ') + 1);
  return value;
}

TCStringList names(std::initializer_list<const char*> texts) {
  TCStringList list;
  for (const char* t : texts) list.add(t);
  return list;
}

}  // namespace devices
}  // namespace

TEST(LocationDevices, OneSoftHsmTokenIsTakenWithoutAsking) {
  VY_NEED_ORACLE(vytest::Oracle::kSoftHsm);
  VY_NEED_ORACLE(vytest::Oracle::kPkcs11Tool);
  const std::string serial = devices::softHsmSerial();
  ASSERT_FALSE(serial.empty()) << "SoftHSM2 set-up failed";

  TCStringList list;
  ASSERT_EQ(VyX_GetDevicesList("#:", list, 0), 1);
  const std::string device = list.textAt(0);
  EXPECT_NE(QString::fromStdString(device).indexOf(QString::fromStdString(serial), 0, Qt::CaseInsensitive), -1)
      << device << " / " << serial;

  mediaOptions = 24;
  TCtxPtromptFrame frame;
  frame.fillKinds();
  frame.setKind('#');
  EXPECT_EQ(frame.getPathText(), QString("#:"));
  // A device list shown by mistake is closed at once (the timer dies with the test).
  bool asked = false;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&asked] {
    if (auto* form = qobject_cast<TSelDevForm*>(QApplication::activeModalWidget())) {
      asked = true;
      form->reject();
    }
  });
  guard.start(0);
  EXPECT_EQ(frame.confirmName(1, "11111111"), 1);
  EXPECT_FALSE(asked);
  EXPECT_EQ(std::string(frame.containerName().c_str()), "#:" + device);
  EXPECT_EQ(frame.getPathText().toStdString(), "#:" + device);
  frame.show();
  guitest::saveScreenshot(&frame, "location_softhsm_token");
}

// The "..." of a device kind lists the devices in the simple dialog, each
// token's label (as pkcs11-tool lists it) beside its name.
TEST(LocationDevices, BrowseButtonListsTheTokens) {
  VY_NEED_ORACLE(vytest::Oracle::kSoftHsm);
  VY_NEED_ORACLE(vytest::Oracle::kPkcs11Tool);
  const std::string serial = devices::softHsmSerial();
  ASSERT_FALSE(serial.empty()) << "SoftHSM2 set-up failed";
  TCtxPtromptFrame frame;
  frame.fillKinds();
  frame.setKind('#');
  int rows = -1, columns = -1;
  QString label;
  guitest::onModalOf("TSelDevForm", [&rows, &columns, &label](QWidget* w) {
    auto* form = static_cast<TSelDevForm*>(w);
    rows = form->list()->topLevelItemCount();
    if (rows == 0) {
      form->reject();
      return;
    }
    columns = form->list()->columnCount();
    label = form->list()->topLevelItem(0)->text(1);
    form->list()->topLevelItem(0)->setSelected(true);
    guitest::saveScreenshot(form, "location_device_list");
    form->selectButton()->click();
  });
  frame.Button3Click();
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(columns, 2);
  EXPECT_EQ(label.toStdString(), devices::softHsmLabel());
  EXPECT_NE(frame.getPathText().indexOf(QString::fromStdString(serial), 0, Qt::CaseInsensitive), -1);
  EXPECT_EQ(frame.getPathText().left(2), QString("#:"));
}

TEST(LocationDevices, DeviceListSearchSortAndSelection) {
  TSelDevForm::resetSort();
  TCStringList many;
  for (int i = 11; i >= 0; --i) many.add(TCString::format("SHM_%02dAB", i));
  TSelDevForm full(many, false, false);
  EXPECT_EQ(full.list()->columnCount(), 3);
  EXPECT_FALSE(full.searchPanel()->isHidden()) << "ten devices or more can be searched";
  EXPECT_EQ(full.list()->topLevelItem(0)->text(0), QString("SHM_00AB")) << "sorted by name";
  EXPECT_FALSE(full.selectAction()->isEnabled());
  full.searchEdit()->setEditText("07ab");
  ASSERT_EQ(full.list()->selectedItems().size(), 1);
  EXPECT_EQ(full.list()->selectedItems()[0]->text(0), QString("SHM_07AB"));
  EXPECT_TRUE(full.selectAction()->isEnabled());
  full.searchEdit()->setEditText("ab");
  EXPECT_EQ(full.selectedName(), TCString("SHM_00AB"));
  full.searchForward();
  EXPECT_EQ(full.selectedName(), TCString("SHM_01AB"));
  full.searchBackward();
  EXPECT_EQ(full.selectedName(), TCString("SHM_00AB"));
  full.searchEdit()->setEditText("nothing");
  EXPECT_EQ(full.selectedName(), TCString("SHM_00AB")) << "nothing found keeps the selection";
  full.lv1ColumnClick(0);
  EXPECT_EQ(TSelDevForm::sortDirection(), -1);
  EXPECT_EQ(full.list()->topLevelItem(0)->text(0), QString("SHM_11AB"));
  full.show();
  guitest::saveScreenshot(&full, "location_device_list_full");
  TSelDevForm::resetSort();

  TSelDevForm simple(devices::names({"SHM_B", "SHM_A"}), true, true);
  EXPECT_EQ(simple.list()->columnCount(), 1);
  EXPECT_TRUE(simple.searchPanel()->isHidden());
  simple.list()->topLevelItem(1)->setSelected(true);
  simple.act1Execute();
  EXPECT_EQ(simple.result(), QDialog::Accepted) << "simple mode accepts without the token check";
  EXPECT_EQ(simple.selectedName(), TCString("SHM_B"));
}

// Full mode, as the HSM token window lists its slots: each name carries its
// slot, whose token label and serial fill the other two columns; a name
// without a slot (as the device functions list them) shows only its name.
TEST(LocationDevices, FullModeShowsTheTokenLabelAndSerial) {
  VY_NEED_ORACLE(vytest::Oracle::kSoftHsm);
  VY_NEED_ORACLE(vytest::Oracle::kPkcs11Tool);
  const std::string serial = devices::softHsmSerial();
  ASSERT_FALSE(serial.empty()) << "SoftHSM2 set-up failed";
  const std::string label = devices::softHsmLabel();
  EXPECT_EQ(label, "vy-location");

  TCStringList listed;
  ASSERT_EQ(VyX_GetDevicesList("#:", listed, 0), 1);
  EXPECT_EQ(listed.objectAt(0), nullptr) << "the device's slot objects are gone on return";

  TCP11Slots tokenSlots;
  P11GetLibs().getSlotList(tokenSlots, 0, nullptr, '#');
  TCStringList withSlots;
  for (TCP11Slot* slot : tokenSlots)
    if (slot->getSerial()[0] != 0) withSlots.add(slot->getTokenName(), 0, slot);
  ASSERT_EQ(withSlots.count(), 1);
  withSlots.add("SHM_NO_SLOT");

  TSelDevForm::resetSort();
  TSelDevForm full(withSlots, false, false);
  ASSERT_EQ(full.list()->columnCount(), 3);
  EXPECT_EQ(full.list()->headerItem()->text(1), QString::fromUtf8("Название"));
  EXPECT_EQ(full.list()->headerItem()->text(2), QString::fromUtf8("Серийный №"));
  QTreeWidgetItem* token = full.list()->findItems(QString::fromUtf8(withSlots.textAt(0)), Qt::MatchExactly, 0).value(0);
  ASSERT_NE(token, nullptr);
  EXPECT_EQ(token->text(1).toStdString(), label);
  EXPECT_EQ(token->text(2).toStdString(), serial) << "the serial pkcs11-tool reports";
  QTreeWidgetItem* bare = full.list()->findItems("SHM_NO_SLOT", Qt::MatchExactly, 0).value(0);
  ASSERT_NE(bare, nullptr);
  EXPECT_TRUE(bare->text(1).isEmpty());
  EXPECT_TRUE(bare->text(2).isEmpty());

  // Searching looks at the label column too; the chosen item gives its slot.
  full.searchEdit()->setEditText(QString::fromStdString(label).toUpper());
  EXPECT_EQ(full.selectedName(), TCString(withSlots.textAt(0)));
  EXPECT_EQ(full.selectedSlot(), static_cast<TCP11Slot*>(withSlots.objectAt(0)));
  full.show();
  guitest::saveScreenshot(&full, "location_device_list_token_columns");
  full.list()->clearSelection();
  full.list()->setCurrentItem(bare);
  EXPECT_EQ(full.selectedSlot(), nullptr);

  // In simple mode the slots are not read.
  TSelDevForm simple(withSlots, false, true);
  EXPECT_EQ(simple.list()->columnCount(), 1);
  simple.list()->topLevelItem(0)->setSelected(true);
  EXPECT_EQ(simple.selectedSlot(), nullptr);
}

// The column widths of the full list are kept between showings (and apart
// from the simple list's).
TEST(LocationDevices, FullListKeepsItsColumnWidths) {
  const TCStringList list = devices::names({"SHM_A", "SHM_B"});
  {
    TSelDevForm full(list, false, false);
    full.show();
    full.list()->setColumnWidth(1, 155);
    full.list()->setColumnWidth(2, 77);
    full.close();
  }
  TSelDevForm again(list, false, false);
  again.show();
  EXPECT_EQ(again.list()->columnWidth(1), 155);
  EXPECT_EQ(again.list()->columnWidth(2), 77);
  again.close();
  TSelDevForm simple(list, false, true);
  simple.show();
  EXPECT_EQ(simple.list()->columnCount(), 1);
  EXPECT_NE(simple.list()->columnWidth(0), 155);
  simple.close();
}
