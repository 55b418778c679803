// The device list of the location frame reads the tokens again on its
// refresh: a SoftHSM2 token that softhsm2-util initialises while the program
// runs, after the program loaded the shipped token-kind descriptor and listed
// the tokens once, is offered after "Обновить" and can be chosen. The
// program starts as on a user's first start (its own home, the shipped
// data); pkcs11-tool, a process of its own, tells the new token's serial.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAction>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "api/flatapi/VyX509API.h"
#include "ctxviewer/app/TCtxPtromptFrame.h"
#include "ctxviewer/app/TSelDevForm.h"
#include "ctxviewer/app/TVyXViewCtxForm.h"
#include "ctxviewer/app/startup_switches.h"
#include "ctxviewer/config/app_macros.h"
#include "ctxviewer/config/update_config.h"
#include "ctxviewer/gui_test_env.h"
#include "tests/support/oracle.h"

namespace {
namespace picker {

constexpr const char* kSoftHsmModule = "/usr/lib/softhsm/libsofthsm2.so";

// SoftHSM2 in a folder of the process (its SOFTHSM2_CONF), with one token.
bool useSoftHsm(const std::string& folder) {
  std::filesystem::create_directories(folder + "/tokens");
  std::ofstream(folder + "/softhsm2.conf")
      << "directories.tokendir = " << folder << "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n";
  setenv("SOFTHSM2_CONF", (folder + "/softhsm2.conf").c_str(), 1);
  int status = -1;
  guitest::runCommand("softhsm2-util --init-token --free --label vy-picker-first --so-pin 12345678 --pin 11111111 "
                      ">/dev/null 2>&1",
                      &status);
  return status == 0;
}

// The device name of the token pkcs11-tool lists under the label: the
// SoftHSM kind's prefix and the serial in capitals ("" when none is listed).
std::string deviceNameOf(const std::string& label) {
  const std::string list = guitest::runCommand(std::string("pkcs11-tool --module ") + kSoftHsmModule + " -L 2>/dev/null");
  const size_t at = list.find("token label        : " + label);
  if (at == std::string::npos) return std::string();
  const size_t serialAt = list.find("serial num", at);
  if (serialAt == std::string::npos) return std::string();
  const size_t colon = list.find(':', serialAt);
  std::string serial = list.substr(colon + 1, list.find('\n', colon) - colon - 1);
  serial.erase(0, serial.find_first_not_of(' '));
  serial.erase(serial.find_last_not_of(' ') + 1);
  for (char& c : serial) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return serial.empty() ? std::string() : "SHM_" + serial;
}

std::vector<std::string> rows(const TSelDevForm& form) {
  std::vector<std::string> names;
  for (int i = 0; i < form.list()->topLevelItemCount(); ++i)
    names.push_back(form.list()->topLevelItem(i)->text(0).toStdString());
  return names;
}

}  // namespace picker
}  // namespace

TEST(PickerRefresh, TokenInitialisedWhileTheProgramRunsIsOfferedAfterRefresh) {
  VY_NEED_ORACLE(vytest::Oracle::kSoftHsm);
  VY_NEED_ORACLE(vytest::Oracle::kPkcs11Tool);
  ASSERT_TRUE(picker::useSoftHsm(guitest::tempRoot() + "/picker-softhsm"));
  const std::string first = picker::deviceNameOf("vy-picker-first");
  ASSERT_FALSE(first.empty());

  // The program's start: the shipped descriptor reaches the user's folder and the token modules load.
  setNoStartUpdate(true);
  setupApplicationMacros("VyX509_CTXViewer");
  TVyXViewCtxForm window;
  ASSERT_TRUE(window.startWork(false));
  initP11Lib();

  TCtxPtromptFrame frame;
  frame.fillKinds();
  frame.setKind('#');
  std::string made;
  std::vector<std::string> before, after;
  bool refreshOffered = false;
  std::string stillChosen, currentAfter;
  bool selectEnabled = false, listFocused = false;
  guitest::onModalOf("TSelDevForm", [&](QWidget* w) {
    auto* form = static_cast<TSelDevForm*>(w);
    before = picker::rows(*form);
    refreshOffered = !form->refreshButton()->isHidden() && form->refreshAction()->isVisible();
    // The token the user chose stays chosen across the refresh.
    const auto chosen = form->list()->findItems(QString::fromStdString(first), Qt::MatchExactly, 0);
    if (!chosen.isEmpty()) form->list()->setCurrentItem(chosen.front());
    int status = -1;
    guitest::runCommand("softhsm2-util --init-token --free --label vy-picker-later --so-pin 12345678 --pin 11111111 "
                        ">/dev/null 2>&1",
                        &status);
    made = status == 0 ? picker::deviceNameOf("vy-picker-later") : std::string();
    QTest::mouseClick(form->refreshButton(), Qt::LeftButton);
    after = picker::rows(*form);
    listFocused = form->focusWidget() == form->list();
    const auto still = form->list()->selectedItems();
    stillChosen = still.size() == 1 ? still.front()->text(0).toStdString() : std::string();
    currentAfter = form->list()->currentItem() != nullptr ? form->list()->currentItem()->text(0).toStdString() : "";
    selectEnabled = form->selectButton()->isEnabled();
    guitest::saveScreenshot(form, "picker_refreshed_device_list");
    const auto found = form->list()->findItems(QString::fromStdString(made), Qt::MatchExactly, 0);
    if (made.empty() || found.isEmpty()) {
      form->reject();
      return;
    }
    form->list()->setCurrentItem(found.front());
    form->selectButton()->click();
  });
  frame.Button3Click();

  EXPECT_EQ(before, std::vector<std::string>{first}) << "the list as the program read it first";
  EXPECT_TRUE(refreshOffered);
  ASSERT_FALSE(made.empty()) << "softhsm2-util made no token pkcs11-tool lists";
  EXPECT_EQ(after.size(), 2u);
  EXPECT_EQ(stillChosen, first) << "the choice made before the refresh";
  EXPECT_EQ(currentAfter, first);
  EXPECT_TRUE(selectEnabled);
  EXPECT_TRUE(listFocused) << "the list shows its choice as the current one";
  EXPECT_NE(std::find(after.begin(), after.end(), first), after.end());
  EXPECT_NE(std::find(after.begin(), after.end(), made), after.end()) << made;
  EXPECT_EQ(frame.getPathText().toStdString(), "#:" + made) << "the new token is chosen";
}
