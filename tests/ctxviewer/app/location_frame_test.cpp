// The container location frame: kinds offered, ".pfx" added to a file name
// without an extension,
// the kind following the path, the stored kind and path, and the save-mode
// checks of an existing file and a folder that cannot take a new file.
#include <gtest/gtest.h>
#include <dirent.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "ctxviewer/app/TCtxPtromptFrame.h"
#include "ctxviewer/app/startup_switches.h"
#include "ctxviewer/components/TCFlagsBox.h"
#include "ctxviewer/components/THistoryEdit.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/gui_test_env.h"
#include "rtl/files.h"
#include "tests/support/file_contents.h"

namespace {
namespace location {

std::set<std::string> folderEntries(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

std::string makeFolder(const std::string& name) {
  const std::string dir = guitest::tempRoot() + "/" + name;
  makeDirectory(dir.c_str());
  return dir;
}

// Answers the next message form with `answer` and keeps its text.
void answerNextMessage(int answer, std::string* text, const std::string& shot = "") {
  guitest::onModalOf("TMessageViewForm", [answer, text, shot](QWidget* w) {
    auto* form = static_cast<TMessageViewForm*>(w);
    if (text) *text = form->textLabel()->text().toStdString();
    if (!shot.empty()) guitest::saveScreenshot(form, shot);
    form->done(answer);
  });
}

std::vector<uint64_t> kindValues(TCtxPtromptFrame& frame) {
  std::vector<uint64_t> values;
  TCCheckListView* list = frame.kindBox()->list();
  for (int i = 0; i < list->topLevelItemCount(); ++i) values.push_back(list->GetValueAt(i));
  return values;
}

class LocationFrameTest : public ::testing::Test {
 protected:
  void SetUp() override { mediaOptions = kMediaHsmOnOpen | kMediaHsmOnSave; }
  void TearDown() override { mediaOptions = 0; }
};

}  // namespace location
}  // namespace

using location::LocationFrameTest;

TEST_F(LocationFrameTest, ListsTheFileKindAndTheRegisteredDeviceKinds) {
  TCtxPtromptFrame frame;
  frame.fillKinds();
  const std::vector<uint64_t> values = location::kindValues(frame);
  for (uint64_t kind : {uint64_t{0}, uint64_t{'@'}, uint64_t{'#'}, uint64_t{'$'}})
    EXPECT_NE(std::find(values.begin(), values.end(), kind), values.end()) << "kind " << kind;
  EXPECT_EQ(frame.kindBox()->list()->ItemByValue(0)->text(0), QString::fromUtf8("Файл на диске"));
  frame.show();
  guitest::saveScreenshot(&frame, "location_kinds");
}

// The HSM kind is offered only when mediaOptions allows it for the mode.
TEST_F(LocationFrameTest, HsmKindFollowsMediaOptionsForTheMode) {
  struct Case {
    uint32_t options;
    uint32_t mode;
    bool listed;
  } cases[] = {
      {0, 0, false},  {kMediaHsmOnOpen, 0, true},  {kMediaHsmOnSave, 0, false},
      {0, 1, false},  {kMediaHsmOnOpen, 1, false}, {kMediaHsmOnSave, 1, true},
      {24, 0, true},  {24, 1, true},
  };
  for (const Case& c : cases) {
    mediaOptions = c.options;
    TCtxPtromptFrame frame;
    frame.setMode(c.mode);
    frame.fillKinds();
    EXPECT_EQ(frame.kindBox()->list()->ItemByValue('$') != nullptr, c.listed)
        << "options " << c.options << " mode " << c.mode;
    EXPECT_NE(frame.kindBox()->list()->ItemByValue('@'), nullptr);
  }
}

// getContainerName: a file name without an extension gets ".pfx", one with
// an extension (".p12" as openssl and browsers write) is kept as given;
// device names are left alone.
TEST_F(LocationFrameTest, ContainerNamesOfFilesKeepTheirExtension) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"/tmp/keys/user", "/tmp/keys/user.pfx"},
      {"/tmp/keys/user.pfx", "/tmp/keys/user.pfx"},
      {"/tmp/keys/USER.PFX", "/tmp/keys/USER.PFX"},
      {"/tmp/keys/user.Pfx", "/tmp/keys/user.Pfx"},
      {"/tmp/keys/user.p12", "/tmp/keys/user.p12"},
      {"/tmp/keys/USER.P12", "/tmp/keys/USER.P12"},
      {"/tmp/keys/user.key", "/tmp/keys/user.key"},
      {"/tmp/keys.d/user", "/tmp/keys.d/user.pfx"},
      {"  /tmp/keys/user.p12  ", "/tmp/keys/user.p12"},
      {"relative", "relative.pfx"},
      {"@:SHM_1234", "@:SHM_1234"},
      {"#:SHM_1234", "#:SHM_1234"},
      {"", ""},
  };
  for (const auto& c : cases) {
    TCtxPtromptFrame frame;
    frame.fillKinds();
    frame.setPathText(QString::fromUtf8(c.path));
    EXPECT_EQ(std::string(frame.getContainerName().c_str()), c.name) << c.path;
    if (*c.name) {
      EXPECT_EQ(frame.getPathText().toStdString(), c.name) << "the edit shows the name";
    }
  }
}

// Leaving the path: a file name without extension gets ".pfx"; the kind
// follows the path; an empty path is the file kind.
TEST_F(LocationFrameTest, LeavingThePathSetsExtensionAndKind) {
  const struct {
    const char* path;
    const char* shown;
    char kind;
  } cases[] = {
      {"/tmp/keys/user", "/tmp/keys/user.pfx", 0},
      {"/tmp/keys/user.p12", "/tmp/keys/user.p12", 0},
      {"@:SHM_1", "@:SHM_1", '@'},
      {"#:", "#:", '#'},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    TCtxPtromptFrame frame;
    frame.fillKinds();
    frame.setKind('@');
    frame.setPathText(QString::fromUtf8(c.path));
    frame.Edit1Exit();
    EXPECT_EQ(frame.getPathText().toStdString(), c.shown) << c.path;
    EXPECT_EQ(frame.checkedKind(), c.kind) << c.path;
  }
}

// Choosing a device kind sets "%c:", going back to the file kind empties
// the path; the kind-change event hears each choice.
TEST_F(LocationFrameTest, ChangingTheKindSetsOrEmptiesThePath) {
  TCtxPtromptFrame frame;
  frame.fillKinds();
  std::vector<char> heard;
  frame.onKindChange = [&heard](QObject*, char kind) { heard.push_back(kind); };
  frame.setPathText("/tmp/keys/user.pfx");
  frame.kindBox()->SetChecked('#');
  frame.flbx1ListHide();
  EXPECT_EQ(frame.getPathText(), QString("#:"));
  frame.kindBox()->SetChecked(0);
  frame.flbx1ListHide();
  EXPECT_EQ(frame.getPathText(), QString());
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0], '#');
  EXPECT_EQ(heard[1], 0);
}

// The plain edit replaces the history edit for the owner's kinds.
TEST_F(LocationFrameTest, PlainEditKindsShowThePlainEdit) {
  TCtxPtromptFrame frame;
  frame.setPlainEditKinds("#");
  frame.fillKinds();
  frame.show();
  frame.setKind('#');
  EXPECT_EQ(frame.visibleEdit(), frame.plainEdit());
  EXPECT_EQ(frame.getPathText(), QString("#:"));
  frame.setKind('@');
  EXPECT_EQ(frame.visibleEdit(), frame.historyEdit());
  frame.setKind(0);
  EXPECT_EQ(frame.visibleEdit(), frame.historyEdit());
}

// A new frame of the same history name comes back with the last kind and,
// in open mode, the last path; the save-mode history is a separate one.
TEST_F(LocationFrameTest, StoredKindAndPathComeBack) {
  const std::string path = guitest::tempRoot() + "/stored/user.pfx";
  {
    TCtxPtromptFrame frame;
    frame.fillKinds();
    frame.setHistoryName("_storedTest");
    frame.setPathText(QString::fromStdString(path));
    frame.Edit1Exit();
    frame.kindBox()->SetChecked(0);
  }
  {
    TCtxPtromptFrame frame;
    frame.fillKinds();
    frame.setHistoryName("_storedTest");
    EXPECT_EQ(frame.checkedKind(), 0);
    EXPECT_EQ(frame.getPathText().toStdString(), path);
    EXPECT_TRUE(frame.historyEdit()->historyList().contains(QString::fromStdString(path)));
    frame.setContainerName("#:");
  }
  {
    TCtxPtromptFrame frame;
    frame.fillKinds();
    frame.setHistoryName("_storedTest");
    EXPECT_EQ(frame.checkedKind(), '#');
    EXPECT_EQ(frame.getPathText(), QString("#:"));
  }
  {
    TCtxPtromptFrame frame;
    frame.setMode(kCtxModeSave);
    frame.fillKinds();
    frame.setHistoryName("_storedTest");
    EXPECT_FALSE(frame.historyEdit()->historyList().contains(QString::fromStdString(path)));
  }
}

TEST_F(LocationFrameTest, OpenModeAcceptsWithoutChecks) {
  TCtxPtromptFrame frame;
  frame.fillKinds();
  frame.setPathText("/nonexistent-folder/user");
  EXPECT_EQ(frame.confirmName(1, "password"), 1);
  EXPECT_EQ(std::string(frame.containerName().c_str()), "/nonexistent-folder/user.pfx");
}

// Save mode: an existing file is replaced only after "Yes".
TEST_F(LocationFrameTest, SaveModeAsksBeforeReplacingAFile) {
  const std::string dir = location::makeFolder("replace");
  const std::string file = dir + "/user.pfx";
  ASSERT_EQ(saveStr(file.c_str(), "old"), 0);
  for (int answer : {int(mrNo), int(mrYes)}) {
    TCtxPtromptFrame frame;
    frame.setMode(kCtxModeSave);
    frame.fillKinds();
    frame.setPathText(QString::fromStdString(file));
    std::string text;
    location::answerNextMessage(answer, &text, answer == mrYes ? "location_replace_question" : "");
    EXPECT_EQ(frame.confirmName(1, "password"), answer == mrYes ? 1 : 0);
    EXPECT_NE(text.find(file), std::string::npos) << text;
  }
  EXPECT_EQ(vytest::FileText(file), "old");
}

// The write probe never touches an existing "<name>.tmp" and leaves nothing behind.
TEST_F(LocationFrameTest, WriteProbeLeavesAnExistingTmpFileAlone) {
  const std::string dir = location::makeFolder("probe");
  const std::string tmp = dir + "/user.pfx.tmp";
  ASSERT_EQ(saveStr(tmp.c_str(), "someone else's file"), 0);
  const std::set<std::string> before = location::folderEntries(dir);
  TCtxPtromptFrame frame;
  frame.setMode(kCtxModeSave);
  frame.fillKinds();
  frame.setPathText(QString::fromStdString(dir + "/user"));
  EXPECT_EQ(frame.confirmName(1, "password"), 1);
  EXPECT_EQ(vytest::FileText(tmp), "someone else's file");
  EXPECT_EQ(location::folderEntries(dir), before);
  EXPECT_FALSE(fileExists((dir + "/user.pfx").c_str()));
}

// A folder that cannot take a file refuses the name with the message; the
// failure comes from the file layer's test hook and from a missing folder.
TEST_F(LocationFrameTest, UnwritableFolderRefusesTheName) {
  const std::string dir = location::makeFolder("unwritable");
  for (bool injected : {true, false}) {
    const std::string target = injected ? dir + "/user.pfx" : dir + "/missing/user.pfx";
    TCtxPtromptFrame frame;
    frame.setMode(kCtxModeSave);
    frame.fillKinds();
    frame.setPathText(QString::fromStdString(target));
    std::string text;
    location::answerNextMessage(mrOk, &text, injected ? "location_unwritable" : "");
    if (injected) rtlFailNextFileOp(TFileFault::Write);
    EXPECT_EQ(frame.confirmName(1, "password"), 0) << target;
    EXPECT_NE(text.find(target), std::string::npos) << text;
    EXPECT_NE(text.find("тестовый файл"), std::string::npos) << text;
    EXPECT_EQ(location::folderEntries(dir).size(), 2u) << "nothing is left in the folder";
  }
  rtlFailNextFileOp(TFileFault::None);
}

// "..." of a file: the open dialog picks an existing file as it is named; the
// save dialog takes a new name, keeping the extension typed and adding
// ".pfx" to a name without one.
TEST_F(LocationFrameTest, FileDialogOpensAndSavesUnderTheTypedName) {
  const std::string dir = location::makeFolder("dialog-names");
  std::ofstream(dir + "/old.p12") << "x";
  const struct {
    uint32_t mode;
    const char* typed;
    const char* path;
  } cases[] = {
      {0, "old.p12", "old.p12"},
      {kCtxModeSave, "new.p12", "new.p12"},
      {kCtxModeSave, "plain", "plain.pfx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    TCtxPtromptFrame frame;
    frame.setMode(c.mode);
    frame.fillKinds();
    frame.setPathText(QString::fromStdString(dir + "/"));
    QFileDialog::AcceptMode accept = QFileDialog::AcceptOpen;
    guitest::onModalOf("QFileDialog", [&](QWidget* w) {
      auto* dialog = static_cast<QFileDialog*>(w);
      accept = dialog->acceptMode();
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      QApplication::processEvents();
      name->setText(QString::fromUtf8(c.typed));
      // An open dialog refuses a name that is not there with a box of its own.
      guitest::onModalIfAny("QMessageBox", [](QWidget* box) { static_cast<QDialog*>(box)->reject(); });
      static_cast<QDialog*>(dialog)->accept();
      if (dialog->isVisible()) dialog->reject();
    });
    frame.Button3Click();
    EXPECT_EQ(accept, c.mode == kCtxModeSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    EXPECT_EQ(frame.getPathText().toStdString(), dir + "/" + c.path);
    EXPECT_EQ(std::string(frame.getContainerName().c_str()), dir + "/" + c.path);
  }
}
