// Update runs against the loopback test CA, which serves the signed registry
// and the files over HTTP and HTTPS. Every scenario starts from empty
// settings and data folders, and checks the run's result and flags, the
// installed files, the recorded revisions, "updateLog.txt", and whether the
// update program ran. File failures are injected through the runtime's file
// hook, and a cached file is changed, at the moment a log line announces a
// step; the hashes in the registries are Bouncy Castle's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDialog>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "core/common/cfg_macros.h"
#include "core/common/result_codes.h"
#include "ctxviewer/ca/test_ca.h"
#include "ctxviewer/config/update_now.h"
#include "ctxviewer/config/update_registry.h"
#include "ctxviewer/config/update_run.h"
#include "ctxviewer/net/winhttp_errors.h"
#include "rtl/ini.h"
#include "rtl/log.h"
#include "rtl/translate.h"
#include "tests/ctxviewer/config/update_fixture.h"
#include "tests/ctxviewer/gui_test_env.h"
#include "tests/ctxviewer/gui_watchdog.h"
#include "tests/support/file_contents.h"
#include "tests/support/peak_memory.h"

namespace {

using updtest::writeText;

// What a scenario does when a log line holding both `when` and `about` passes.
struct LogAction {
  std::string when;
  std::string about;
  std::function<void()> act;
};

LogAction* pendingLogAction = nullptr;

void actOnLogLine(uint32_t, const char* text) {
  const std::string line = text;
  if (pendingLogAction != nullptr && line.find(pendingLogAction->when) != std::string::npos &&
      line.find(pendingLogAction->about) != std::string::npos) {
    LogAction* action = pendingLogAction;
    pendingLogAction = nullptr;
    action->act();
  }
}

struct Served {
  const char* name;     // below the scenario's prefix
  std::string content;  // "@MARKER@" becomes the marker file's path
};

struct Scenario {
  explicit Scenario(const char* name) : what(name) {}
  const char* what;
  std::string groups;             // the registry's groups; "@H:name@" is the hash of a served file
  const char* files;              // the application's file list
  std::vector<Served> served;
  std::vector<std::pair<const char*, const char*>> installed;  // revisions before the run
  const char* signer = "builtin";  // null: the registry is not signed
  const char* extCert = nullptr;
  bool tamperRegistry = false;
  const char* wrongHashOf = nullptr;  // served with other content than its hash says
  int answer = 0;                     // askUser's answer; 0: no askUser
  int mode = kUpdateRunByCommand;
  uint32_t settingsMode = kUpdateAtStart | kUpdateOnCommand;
  int32_t lastCheck = 0;         // of the settings before the run
  int32_t checkPeriod = 1;       // days
  bool addressGiven = false;     // the registry's address comes with the call, the settings name none
  bool noStartUpdate = false;    // the command line asked for no check at start
  const char* fixAndRerun = nullptr;  // served right after a first run that ends with firstRc, then run again
  unsigned firstRc = 0;
  std::function<LogAction(const std::string& updates)> onLog;
  bool otherRootServer = false;  // over HTTPS, a server certificate of a root nobody trusts
  bool rerun = false;            // run again once the first run's program wrote its marker
  // Expected.
  unsigned rc = 0;
  unsigned flags = 0;
  std::vector<std::pair<const char*, const char*>> installedFiles;  // below the data folder: content
  std::vector<const char*> absentFiles;                            // below the data folder
  std::vector<std::pair<const char*, const char*>> revisions;      // name: hex, or "" when none
  std::vector<std::string> logged;                                 // pieces of updateLog.txt
  bool noLogLines = false;
  int restartAnswer = 0;  // through the operator's command, answering its restart question
  const char* shownError = nullptr;  // the error the user is shown through askUser

  bool ran = false;
  int afterRuns = 0;
};

std::string shownErrors;

int scenarioAnswer(TCUpdationCtx* context, const char* text, unsigned style) {
  if (style == kUpdateAskStyleError) shownErrors += text;
  return style == kUpdateAskStyleQuestion ? static_cast<int>(context->userValue) : 0;
}

int afterRunCount = 0;
void countAfterRun(TCUpdationCtx*) { ++afterRunCount; }

class UpdateRun : public updtest::UpdateFolders, public ::testing::WithParamInterface<bool> {
 protected:
  static void SetUpTestSuite() {
    if (!vytest::OracleAvailable(vytest::Oracle::kOpensslCli) || !vytest::OracleAvailable(vytest::Oracle::kPython3))
      return;
    catest::TestCaOptions options;
    options.tlsVariants = true;
    ca_ = new catest::TestCa(options);
    signers_ = new updtest::Signers();
    setUpdateTrustFile(ca_->rootPem().c_str());
  }
  static void TearDownTestSuite() {
    setUpdateTrustFile(nullptr);
    delete signers_;
    delete ca_;
    signers_ = nullptr;
    ca_ = nullptr;
  }
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    VY_NEED_ORACLE(vytest::Oracle::kPython3);
    VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
    UpdateFolders::SetUp();
    ASSERT_TRUE(ca_ != nullptr && ca_->running());
    previousLogOut_ = csSetLogOutFunc(actOnLogLine);
  }
  void TearDown() override {
    csSetLogOutFunc(previousLogOut_);
    rtlFailNextFileOp(TFileFault::None);
    UpdateFolders::TearDown();
  }

  // Fresh settings and data folders for scenario i.
  void useScenarioFolders(int i) {
    const std::string root = base_ + "/s" + std::to_string(i);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ASSERT_EQ(makeDirectory(TCSettings::settingsDir().c_str(), 0700), 0);
    registerCFGMacro("APPL", nullptr);
    setupApplicationMacros(updtest::kApplication);
    ASSERT_EQ(makeDirectory(appData().c_str(), 0755), 0);
  }

  void play(int index, const Scenario& s);

  static catest::TestCa* ca_;
  static updtest::Signers* signers_;
  TCsLogOutFunc previousLogOut_ = nullptr;
};

catest::TestCa* UpdateRun::ca_ = nullptr;
updtest::Signers* UpdateRun::signers_ = nullptr;

std::string replaceScenarioText(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The file a started update program writes.
std::string markerFile() { return vytest::ProcessTempDir() + "update-ran.txt"; }

// Bouncy Castle's hashes of every served content, asked in one go.
std::string bcHashOf(const std::string& content);

// Waits for the file a started update program writes (bounded: 20 s).
bool markerAppears(const std::string& file) {
  for (int i = 0; i < 400; ++i) {
    if (fileExists(file.c_str())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void UpdateRun::play(int index, const Scenario& s) {
  SCOPED_TRACE(s.what);
  // Each scenario is bounded on its own: the table of them takes long on a loaded machine.
  guitest::watchdogNextStep();
  useScenarioFolders(index);
  const bool tls = GetParam();
  const std::string prefix = "s" + std::to_string(index) + (tls ? "t_" : "h_");
  const std::string marker = markerFile();
  deleteFile(marker.c_str());
  // The served files, and the registry naming their hashes.
  std::vector<std::string> contents, hashes;
  for (const Served& f : s.served) {
    contents.push_back(replaceScenarioText(f.content, "@MARKER@", marker));
    hashes.push_back(bcHashOf(contents.back()));
  }
  std::string groups = replaceScenarioText(s.groups, "@P@", prefix);
  for (size_t i = 0; i < s.served.size(); ++i) {
    groups = replaceScenarioText(groups, std::string("@H:") + s.served[i].name + "@", hashes[i]);
    const bool wrong = s.wrongHashOf != nullptr && std::string(s.wrongHashOf) == s.served[i].name;
    writeText(ca_->filesDir() + "/" + prefix + s.served[i].name, contents[i] + (wrong ? "changed" : ""));
  }
  const std::string files = replaceScenarioText(s.files, "@P@", prefix);
  const std::string registry = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<autoupdate>\n<files>\n" + groups +
                               "</files>\n<applications><UpdTest files=\"" + files +
                               "\"/></applications>\n</autoupdate>\n";
  const std::string registryFile = ca_->filesDir() + "/" + prefix + "registry.xml";
  if (s.signer != nullptr)
    ASSERT_EQ(signers_->sign(s.signer, registry, registryFile), 0u);
  else
    writeText(registryFile, registry);
  if (s.tamperRegistry) {
    std::string text = vytest::FileText(registryFile);
    const size_t at = text.find("revision=\"");
    ASSERT_NE(at, std::string::npos);
    text.insert(at + 10, "1");
    writeText(registryFile, text);
  }
  // Settings: the registry's address, a due check, the registry certificate.
  const char* listener = tls ? (s.otherRootServer ? catest::kOtherRoot : catest::kTrusted) : nullptr;
  TCUpdationConfig config;
  const std::string registryUrl = ca_->url("/files/" + prefix + "registry.xml", listener);
  config.href = s.addressGiven ? "" : registryUrl.c_str();
  config.mode.assign(s.settingsMode);
  config.lastCheck = s.lastCheck;
  config.checkPeriod = s.checkPeriod;
  if (s.extCert != nullptr) {
    config.extCert = (std::string(s.extCert) + ".der").c_str();
    ASSERT_EQ(copyFile(signers_->der(s.extCert).c_str(), (TCSettings::dataDir().str() + "/" + s.extCert + ".der").c_str()),
              0);
  }
  ASSERT_TRUE(config.saveConfig());
  TCMemIniFile versions;
  for (const auto& [name, revision] : s.installed) versions.writeString("modules", (prefix + name).c_str(), revision);
  ASSERT_EQ(versions.save(applicationVersionsFile().c_str()), 0);

  LogAction action;
  if (s.onLog) {
    action = s.onLog(updates());
    action.about = replaceScenarioText(action.about, "@P@", prefix);
    pendingLogAction = &action;
  }
  TCUpdationCtx context;
  if (s.answer != 0 || s.shownError != nullptr) context.askUser = scenarioAnswer;
  shownErrors.clear();
  context.userValue = s.answer;
  context.afterRun = countAfterRun;
  afterRunCount = 0;
  unsigned rc = 0;
  if (s.restartAnswer != 0) {
    QWidget mainForm;
    mainForm.show();
    QString asked;
    guitest::onNextModal([&asked, &s](QWidget* w) {
      if (auto* label = w->findChild<QLabel*>("txt1")) asked = label->text();
      static_cast<QDialog*>(w)->done(s.restartAnswer);
    });
    updateNow(&mainForm);
    EXPECT_TRUE(asked.startsWith(QString::fromUtf8("Для того, чтобы загруженные обновления вступили в силу")));
    EXPECT_EQ(mainForm.isVisible(), s.restartAnswer != kUpdateAnswerYes);
  } else {
    setNoStartUpdate(s.noStartUpdate);
    rc = checkForUpdates(s.mode, &context, updtest::kApplication, s.addressGiven ? registryUrl.c_str() : nullptr);
    setNoStartUpdate(false);
  }
  pendingLogAction = nullptr;
  if (s.rerun) {
    EXPECT_EQ(rc, 0u) << std::hex << rc;
    EXPECT_TRUE(markerAppears(marker));
    deleteFile(marker.c_str());
    rc = checkForUpdates(s.mode, &context, updtest::kApplication, nullptr);
  }
  if (s.fixAndRerun != nullptr) {
    // The refused file stays in the update folder, nothing is installed, and
    // the next run fetches it again.
    EXPECT_EQ(rc, s.firstRc) << std::hex << rc;
    const std::string cached = updates() + "/" + prefix + s.fixAndRerun;
    EXPECT_TRUE(fileExists(cached.c_str()));
    EXPECT_FALSE(std::filesystem::exists(appData() + "/bin"));
    for (size_t i = 0; i < s.served.size(); ++i)
      if (std::string(s.served[i].name) == s.fixAndRerun)
        writeText(ca_->filesDir() + "/" + prefix + s.served[i].name, contents[i]);
    rc = checkForUpdates(s.mode, &context, updtest::kApplication, nullptr);
    for (size_t i = 0; i < s.served.size(); ++i) {
      if (std::string(s.served[i].name) == s.fixAndRerun) {
        EXPECT_EQ(vytest::FileText(cached), contents[i]);
      }
    }
  }

  EXPECT_EQ(rc, s.rc) << std::hex << rc;
  EXPECT_EQ(context.resultFlags, s.flags);
  EXPECT_EQ(afterRunCount, s.afterRuns);
  if (s.shownError != nullptr) {
    EXPECT_NE(shownErrors.find(replaceScenarioText(s.shownError, "@P@", prefix)), std::string::npos) << shownErrors;
  } else {
    EXPECT_EQ(shownErrors, "");
  }
  for (const auto& [name, content] : s.installedFiles)
    EXPECT_EQ(vytest::FileText(appData() + "/" + replaceScenarioText(name, "@P@", prefix)), content) << name;
  for (const char* name : s.absentFiles)
    EXPECT_FALSE(std::filesystem::exists(appData() + "/" + replaceScenarioText(name, "@P@", prefix))) << name;
  // Nothing but installed files remains in the destination folder (no temporary file).
  std::error_code failed;
  for (const auto& file : std::filesystem::directory_iterator(appData() + "/bin", failed)) {
    const std::string name = file.path().filename().string();
    bool expected = false;
    for (const auto& [installed, content] : s.installedFiles)
      expected = expected || "bin/" + name == replaceScenarioText(installed, "@P@", prefix);
    EXPECT_TRUE(expected) << name;
  }
  const TCMemIniFile after(applicationVersionsFile().c_str());
  for (const auto& [name, revision] : s.revisions)
    EXPECT_EQ(after.readString("modules", (prefix + name).c_str()).str(), revision) << name;
  const std::string log = vytest::FileText(updates() + "/updateLog.txt");
  if (s.noLogLines) {
    EXPECT_EQ(log, "");
  }
  // Every line ends in one stop: the message's own, else a period.
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const bool doubled = line.size() >= 3 && std::string(".!?").find(line[line.size() - 2]) != std::string::npos &&
                         line.back() == '.' && line.compare(line.size() - 3, 3, "...") != 0;
    EXPECT_FALSE(doubled) << line;
  }
  for (const std::string& piece : s.logged) EXPECT_NE(log.find(replaceScenarioText(piece, "@P@", prefix)), std::string::npos) << piece << "\n" << log;
  if (s.rc == 0) {
    // A check of the program's files is recorded; one of service files is not.
    TCUpdationConfig checked;
    checked.loadConfig();
    EXPECT_EQ(checked.lastCheck, s.mode != kUpdateRunServiceFiles ? updtest::kNow : s.lastCheck);
  }
  struct stat st{};
  ASSERT_EQ(stat(updates().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(s.ran ? markerAppears(marker) : fileExists(marker.c_str()), s.ran);
}

const std::string kCopyGroup = "<bin dest=\"$APPLDATA$/bin\" mode=\"copy\">\n"
                               "<@P@a.bin hesh=\"@H:a.bin@\" revision=\"10\"/>\n"
                               "<@P@b.bin hesh=\"@H:b.bin@\" revision=\"20\"/>\n</bin>\n";
const std::vector<Served> kCopyFiles = {{"a.bin", "first file"}, {"b.bin", "second file"}};
const std::string kRunGroup = "<tool mode=\"run\" exit=\"1\" exclusive=\"1\" description=\"Установщик\">\n"
                              "<@P@setup.sh hesh=\"@H:setup.sh@\" revision=\"30\"/>\n</tool>\n";
const Served kRunFile = {"setup.sh", "#!/bin/sh\necho ran > '@MARKER@'\n"};

// A run of the two copied files.
Scenario copyOfTwo(const char* what) {
  Scenario s(what);
  s.groups = kCopyGroup;
  s.files = "@P@a.bin, @P@b.bin";
  s.served = kCopyFiles;
  return s;
}

// What a copy refused by an injected file failure answers: the runtime's code of EIO.
constexpr unsigned kFailedCopyCode = rtlErrorCode(-EIO);

// A file failure asked of the runtime's file layer when the first copy was saved.
std::function<LogAction(const std::string&)> failSecondCopy(TFileFault fault) {
  return [fault](const std::string&) {
    return LogAction{"успешно сохранен", "'@P@a.bin ", [fault] { rtlFailNextFileOp(fault); }};
  };
}

std::vector<Scenario> scenarios() {
  std::vector<Scenario> list;
  auto add = [&](Scenario s) { list.push_back(std::move(s)); };
  {
    Scenario s = copyOfTwo("start-up check installs two files");
    s.mode = kUpdateRunAtStart;
    s.installedFiles = {{"bin/@P@a.bin", "first file"}, {"bin/@P@b.bin", "second file"}};
    s.revisions = {{"a.bin", "10"}, {"b.bin", "20"}};
    s.logged = {"40800021", "40800016 Обновленный файл '@P@b.bin"};
    add(s);
  }
  {
    Scenario s = copyOfTwo("nothing new at start-up");
    s.mode = kUpdateRunAtStart;
    s.installed = {{"a.bin", "10"}, {"b.bin", "21"}};
    s.absentFiles = {"bin/@P@a.bin", "bin/@P@b.bin"};
    s.revisions = {{"a.bin", "10"}, {"b.bin", "21"}};
    s.logged = {"Проверка наличия обновлений программы", "Обновления отсутствуют."};
    add(s);
  }
  {
    Scenario s{"start-up check switched off"};
    s.mode = kUpdateRunAtStart;
    s.settingsMode = kUpdateOnCommand;
    s.groups = kCopyGroup;
    s.files = "@P@a.bin, @P@b.bin";
    s.served = kCopyFiles;
    s.rc = kUpdateCheckNotDue;
    s.absentFiles = {"bin/@P@a.bin"};
    s.revisions = {{"a.bin", ""}};
    s.noLogLines = true;
    add(s);
  }
  {
    // The start routine's check of service files: the address comes from the
    // CA settings, updating itself need not be configured.
    Scenario s = copyOfTwo("service files at start from the given address");
    s.mode = kUpdateRunServiceFiles;
    s.settingsMode = 0;
    s.addressGiven = true;
    s.lastCheck = updtest::kNow - 3600;
    s.installedFiles = {{"bin/@P@a.bin", "first file"}, {"bin/@P@b.bin", "second file"}};
    s.revisions = {{"a.bin", "10"}, {"b.bin", "20"}};
    s.logged = {"40800016 Обновленный файл '@P@a.bin"};
    add(s);
  }
  {
    Scenario s = copyOfTwo("no check at start asked on the command line");
    s.mode = kUpdateRunAtStart;
    s.noStartUpdate = true;
    s.rc = kUpdateCheckNotDue;
    s.absentFiles = {"bin/@P@a.bin"};
    s.revisions = {{"a.bin", ""}};
    s.noLogLines = true;
    add(s);
  }
  {
    Scenario s = copyOfTwo("service files at start although the command line asked for no check");
    s.mode = kUpdateRunServiceFiles;
    s.noStartUpdate = true;
    s.addressGiven = true;
    s.installedFiles = {{"bin/@P@a.bin", "first file"}, {"bin/@P@b.bin", "second file"}};
    s.revisions = {{"a.bin", "10"}, {"b.bin", "20"}};
    add(s);
  }
  {
    Scenario s = copyOfTwo("operator's command with both checks switched off");
    s.settingsMode = 0;
    s.installedFiles = {{"bin/@P@a.bin", "first file"}, {"bin/@P@b.bin", "second file"}};
    s.revisions = {{"a.bin", "10"}, {"b.bin", "20"}};
    add(s);
  }
  {
    Scenario s = copyOfTwo("start-up check done 23 hours ago");
    s.mode = kUpdateRunAtStart;
    s.lastCheck = updtest::kNow - 23 * 3600;
    s.rc = kUpdateCheckNotDue;
    s.absentFiles = {"bin/@P@a.bin"};
    s.revisions = {{"a.bin", ""}};
    s.noLogLines = true;
    add(s);
  }
  {
    Scenario s = copyOfTwo("check period 0: every start checks");
    s.mode = kUpdateRunAtStart;
    s.lastCheck = updtest::kNow;
    s.checkPeriod = 0;
    s.installedFiles = {{"bin/@P@a.bin", "first file"}, {"bin/@P@b.bin", "second file"}};
    s.revisions = {{"a.bin", "10"}, {"b.bin", "20"}};
    add(s);
  }
  {
    Scenario s = copyOfTwo("file of another hash, fetched again once served right");
    s.wrongHashOf = "b.bin";
    s.fixAndRerun = "b.bin";
    s.firstRc = vyrc::kIntegrityError;
    s.installedFiles = {{"bin/@P@a.bin", "first file"}, {"bin/@P@b.bin", "second file"}};
    s.revisions = {{"a.bin", "10"}, {"b.bin", "20"}};
    s.logged = {"C080000E. Контроль хеш-функции модуля '@P@b.bin'", "40800016 Обновленный файл '@P@b.bin"};
    add(s);
  }
  {
    Scenario s{"copy entry without destination, and a notice"};
    s.groups = "<nodest mode=\"copy\"><@P@a.bin hesh=\"@H:a.bin@\" revision=\"10\"/></nodest>\n"
               "<news mode=\"notify\"><@P@b.bin hesh=\"@H:b.bin@\" revision=\"20\"/></news>\n"
               "<bin dest=\"$APPLDATA$/bin\" mode=\"copy\"><@P@c.bin hesh=\"@H:c.bin@\" revision=\"1\"/></bin>\n";
    s.files = "@P@a.bin,@P@b.bin,@P@c.bin";
    s.served = {{"a.bin", "first file"}, {"b.bin", "second file"}, {"c.bin", "third"}};
    s.rc = vyrc::kParameterMissing;
    s.installedFiles = {{"bin/@P@c.bin", "third"}};
    s.absentFiles = {"bin/@P@a.bin", "@P@a.bin", "bin/@P@b.bin"};
    // The notice is given once a revision.
    s.revisions = {{"a.bin", ""}, {"b.bin", "20"}, {"c.bin", "1"}};
    s.logged = {"Не задана папка для записи обновленного файла '@P@a.bin'", "40800022 Доступно обновление '@P@b.bin"};
    add(s);
  }
  {
    Scenario s{"destinations outside the application's folders"};
    s.groups = "<out dest=\"/tmp\" mode=\"copy\"><@P@a.bin hesh=\"@H:a.bin@\" revision=\"10\"/></out>\n"
               "<up dest=\"$APPLDATA$/bin/../..\" mode=\"copy\"><@P@b.bin hesh=\"@H:b.bin@\" revision=\"20\"/></up>\n";
    s.files = "@P@a.bin,@P@b.bin";
    s.served = kCopyFiles;
    s.rc = vyrc::kOperationFailed;
    s.shownError = "Не сохранены обновленные файлы: @P@a.bin, @P@b.bin.";
    s.absentFiles = {"../@P@b.bin"};
    s.revisions = {{"a.bin", ""}, {"b.bin", ""}};
    s.logged = {"'/tmp' для записи обновленного файла '@P@a.bin' находится вне папок приложения",
                "C0800026. Не сохранены обновленные файлы: @P@a.bin, @P@b.bin."};
    add(s);
  }
  {
    Scenario s{"run with exit, answered Yes"};
    s.groups = kCopyGroup + kRunGroup;
    s.files = "@P@a.bin,@P@b.bin,@P@setup.sh";
    s.served = {kCopyFiles[0], kCopyFiles[1], kRunFile};
    s.answer = kUpdateAnswerYes;
    s.flags = kUpdateMustClose;
    s.afterRuns = 1;
    s.ran = true;
    s.absentFiles = {"bin/@P@a.bin"};  // the exclusive entry runs alone
    s.revisions = {{"setup.sh", "30"}, {"a.bin", ""}};
    s.logged = {"Запущено обновление 'Установщик @P@setup.sh"};
    add(s);
  }
  {
    Scenario s{"run with exit, answered No"};
    s.groups = kRunGroup;
    s.files = "@P@setup.sh";
    s.served = {kRunFile};
    s.answer = 7;
    s.rc = vyrc::kCancelled;
    s.logged = {"C0800024. Запуск обновления 'Установщик @P@setup.sh"};
    add(s);
  }
  {
    Scenario s{"exclusive group alone, first"};
    s.groups = kCopyGroup + "<only dest=\"$APPLDATA$/bin\" mode=\"copy\" exclusive=\"1\">"
                            "<@P@e.bin hesh=\"@H:e.bin@\" revision=\"5\"/></only>\n";
    s.files = "@P@a.bin,@P@b.bin,@P@e.bin";
    s.served = {kCopyFiles[0], kCopyFiles[1], {"e.bin", "exclusive"}};
    s.installedFiles = {{"bin/@P@e.bin", "exclusive"}};
    s.absentFiles = {"bin/@P@a.bin", "bin/@P@b.bin"};
    s.revisions = {{"e.bin", "5"}, {"a.bin", ""}};
    add(s);
  }
  {
    Scenario s{"fetched file of another hash"};
    s.groups = kCopyGroup + kRunGroup;
    s.files = "@P@a.bin,@P@b.bin,@P@setup.sh";
    s.served = {kCopyFiles[0], kCopyFiles[1], kRunFile};
    s.wrongHashOf = "setup.sh";
    s.answer = kUpdateAnswerYes;
    s.rc = vyrc::kIntegrityError;
    s.absentFiles = {"bin/@P@a.bin", "bin/@P@b.bin"};
    s.revisions = {{"a.bin", ""}, {"setup.sh", ""}};
    s.logged = {"C080000E. Контроль хеш-функции модуля '@P@setup.sh'"};
    add(s);
  }
  for (const char* what : {"tampered registry", "registry of a foreign signer", "unchained registry certificate"}) {
    Scenario s{what};
    s.groups = kCopyGroup + kRunGroup;
    s.files = "@P@a.bin,@P@b.bin,@P@setup.sh";
    s.served = {kCopyFiles[0], kCopyFiles[1], kRunFile};
    s.answer = kUpdateAnswerYes;
    s.tamperRegistry = std::string(what) == "tampered registry";
    if (std::string(what) == "registry of a foreign signer") s.signer = "foreign";
    if (std::string(what) == "unchained registry certificate") s.signer = s.extCert = "stranger";
    s.rc = s.tamperRegistry ? vyrc::kSignatureInvalid : vyrc::kCertificateNotFound;
    s.absentFiles = {"bin/@P@a.bin"};
    s.revisions = {{"a.bin", ""}};
    s.logged = {"Загрузка и проверка реестра обновлений"};
    add(s);
  }
  {
    Scenario s = copyOfTwo("unsigned registry");
    s.signer = nullptr;
    s.rc = vyrc::kParseError;
    s.absentFiles = {"bin/@P@a.bin"};
    s.revisions = {{"a.bin", ""}};
    s.logged = {"@P@registry.xml\" не подписан!"};
    add(s);
  }
  {
    Scenario s = copyOfTwo("registry certificate the built-in signer issued");
    s.signer = s.extCert = "ext";
    s.installedFiles = {{"bin/@P@a.bin", "first file"}, {"bin/@P@b.bin", "second file"}};
    s.revisions = {{"a.bin", "10"}, {"b.bin", "20"}};
    add(s);
  }
  {
    Scenario s = copyOfTwo("cached file changed before its copy");
    s.onLog = [](const std::string& updates) {
      return LogAction{"успешно загружен", "'@P@b.bin ", [updates] {
                         for (const auto& f : std::filesystem::directory_iterator(updates))
                           if (f.path().filename().string().find("a.bin") != std::string::npos)
                             std::ofstream(f.path(), std::ios::app) << "!";
                       }};
    };
    s.rc = vyrc::kIntegrityError;
    s.installedFiles = {{"bin/@P@b.bin", "second file"}};
    s.absentFiles = {"bin/@P@a.bin"};
    s.revisions = {{"a.bin", ""}, {"b.bin", "20"}};
    s.logged = {"Контроль хеш-функции модуля '@P@a.bin'"};
    add(s);
  }
  {
    // Over HTTPS only: the run ends before anything is fetched.
    Scenario s = copyOfTwo("server certificate of a root nobody trusts");
    s.otherRootServer = true;
    s.rc = static_cast<unsigned>(-winhttp::kInvalidCA);  // the download client's code, negated
    s.absentFiles = {"bin/@P@a.bin"};
    s.revisions = {{"a.bin", ""}};
    s.logged = {"Ошибка загрузки файла обновления"};
    add(s);
  }
  for (int answer : {kUpdateAnswerYes, 7}) {
    Scenario s = copyOfTwo("operator's command: copied files need a restart");
    s.groups = replaceScenarioText(kCopyGroup, "mode=\"copy\"", "mode=\"copy\" exit=\"1\"");
    s.restartAnswer = answer;
    s.installedFiles = {{"bin/@P@a.bin", "first file"}, {"bin/@P@b.bin", "second file"}};
    s.revisions = {{"a.bin", "10"}, {"b.bin", "20"}};
    add(s);
  }
  {
    Scenario s{"a started program is not started again"};
    s.groups = "<tool mode=\"run\" description=\"Установщик\"><@P@setup.sh hesh=\"@H:setup.sh@\" revision=\"30\"/></tool>\n";
    s.files = "@P@setup.sh";
    s.served = {kRunFile};
    s.rerun = true;
    s.revisions = {{"setup.sh", "30"}};
    s.logged = {"Запущено обновление 'Установщик @P@setup.sh", "Обновления отсутствуют."};
    add(s);
  }
  for (TFileFault fault : {TFileFault::Write, TFileFault::Fsync, TFileFault::Rename}) {
    Scenario s = copyOfTwo("second copy fails");
    s.onLog = failSecondCopy(fault);
    s.rc = kFailedCopyCode;
    s.answer = kUpdateAnswerYes;
    s.shownError = "Не сохранены обновленные файлы: @P@b.bin.";
    s.installedFiles = {{"bin/@P@a.bin", "first file"}};
    s.absentFiles = {"bin/@P@b.bin"};
    s.revisions = {{"a.bin", "10"}, {"b.bin", ""}};
    s.logged = {"Копирование файла '"};
    add(s);
  }
  return list;
}

std::string bcHashOf(const std::string& content) {
  static const std::map<std::string, std::string> hashes = [] {
    std::vector<std::string> contents;
    for (const Scenario& s : scenarios())
      for (const Served& f : s.served) contents.push_back(replaceScenarioText(f.content, "@MARKER@", markerFile()));
    const std::vector<std::string> values = updtest::bcHashes(contents);
    std::map<std::string, std::string> byContent;
    for (size_t i = 0; i < contents.size() && i < values.size(); ++i) byContent[contents[i]] = values[i];
    return byContent;
  }();
  const auto found = hashes.find(content);
  EXPECT_NE(found, hashes.end()) << content;
  return found == hashes.end() ? std::string() : found->second;
}

TEST_P(UpdateRun, Scenarios) {
  const std::vector<Scenario> list = scenarios();
  for (size_t i = 0; i < list.size(); ++i)
    if (GetParam() || !list[i].otherRootServer) play(static_cast<int>(i), list[i]);
}

// A registry is kilobytes. One of 40 MB of empty elements, which took
// 1.6 GB to read before its signature was checked, is refused unread,
// fetched from the server (the download stops at the registry's limit) or
// named as a local file (its size is looked at first). The bound on this
// process's growth is far above the most a registry's tree may cost.
TEST_P(UpdateRun, LongRegistryIsRefusedUnread) {
  const std::string name = std::string("long") + (GetParam() ? "t_" : "h_") + "registry.xml";
  std::string text = "<CSignature><SignedObject><autoupdate><files>";
  text.reserve(40000100);
  while (text.size() < 40000000) text += "<a/>";
  writeText(ca_->filesDir() + "/" + name, text + "</files></autoupdate></SignedObject></CSignature>");
  const struct {
    const char* what;
    std::string href;
    const char* logged;
  } cases[] = {
      {"downloaded", ca_->url("/files/" + name, GetParam() ? catest::kTrusted : nullptr),
       "Размер файла превышает допустимый (1048576)!"},
      {"a local file", ca_->filesDir() + "/" + name, "длиннее 1048576 байт!"},
  };
  constexpr size_t kBound = size_t{512} << 20;
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    useScenarioFolders(index++);
    TCUpdationConfig config;
    config.href = c.href.c_str();
    ASSERT_TRUE(config.saveConfig());
    const vytest::PeakMemoryWatch watch;
    ASSERT_TRUE(watch.started()) << "the kernel does not reset the peak of resident memory";
    TCUpdationCtx context;
    EXPECT_TRUE(vyIsError(checkForUpdates(kUpdateRunByCommand, &context, updtest::kApplication, nullptr)));
    EXPECT_LT(watch.growth(), kBound);
    const std::string log = vytest::FileText(updates() + "/updateLog.txt");
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_EQ(log.find("Обновления отсутствуют."), std::string::npos) << log;
  }
}

// An XML module is read whole into a tree to be hashed: its download stops
// at its limit, while a plain file of the same length is fetched.
TEST_P(UpdateRun, DownloadsStopAtTheLimitOfTheirKind) {
  const std::string name = std::string("module") + (GetParam() ? "t_" : "h_") + ".xml";
  writeText(ca_->filesDir() + "/" + name, "<m>" + std::string(kMaxXmlModuleBytes, 'x') + "</m>");
  const std::string url = ca_->url("/files/" + name, GetParam() ? catest::kTrusted : nullptr);
  const std::string folder = path("fetched");
  ASSERT_EQ(makeDirectory(folder.c_str(), 0700), 0);
  TCUPFileInfo module;
  module.kind = 1;
  const TCUpdationConfig settings;
  EXPECT_NE(fetchFile(url.c_str(), folder.c_str(), settings, module.maxBytes()), 0u);
  EXPECT_FALSE(fileExists((folder + "/" + name).c_str()));
  const TCUPFileInfo plain;
  EXPECT_EQ(fetchFile(url.c_str(), folder.c_str(), settings, plain.maxBytes()), 0u);
  EXPECT_EQ(getFileSize((folder + "/" + name).c_str()), kMaxXmlModuleBytes + 7);
}

INSTANTIATE_TEST_SUITE_P(Schemes, UpdateRun, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Https" : "Http"; });

class UpdateCache : public updtest::UpdateFolders {};

// Clearing the cache deletes every file of the update folder but the update
// log (any name holding "updateLog.txt", in any case); without a folder
// there is nothing to clear.
TEST_F(UpdateCache, ClearingKeepsOnlyTheLog) {
  ASSERT_EQ(makeDirectory(updates().c_str(), 0700), 0);
  for (const char* name : {"a.bin", "registry.xml", "updateLog.txt", "old.UPDATELOG.TXT"})
    writeText(updates() + "/" + name, name);
  catest::LogCapture log;
  EXPECT_TRUE(clearUpdateCache());
  std::vector<std::string> left;
  for (const auto& file : std::filesystem::directory_iterator(updates())) left.push_back(file.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, std::vector<std::string>({"old.UPDATELOG.TXT", "updateLog.txt"}));
  EXPECT_TRUE(log.has(0, "Кешированные ранее файлы обновлений успешно удалены из локальной папки")) << log.all();

  registerCFGMacro("UPDATES", "");
  EXPECT_FALSE(clearUpdateCache());
  registerCFGMacro("UPDATES", (appData() + "/none").c_str());
  EXPECT_FALSE(clearUpdateCache());
}

// The run's lines without arguments are texts, not formats: a translation
// holding "%%" reaches the log as it stands, and one holding %n or %s (which
// would write and read through the call's missing arguments) is refused when
// the file is read, so that the source is logged.
TEST_F(UpdateCache, TranslatedLinesAreLoggedAsText) {
  const std::string source = "Кешированные ранее файлы обновлений успешно удалены из локальной папки";
  struct Case {
    const char* translation;
    std::string logged;
  } cases[] = {
      {"Кешовані файли оновлень (100%%) видалено", "Кешовані файли оновлень (100%%) видалено"},
      {"Кешовані файли %n%s видалено", source},
  };
  ASSERT_EQ(makeDirectory(updates().c_str(), 0700), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.translation);
    writeText(path("texts.transl"), "[2]\n" + source + "\t" + c.translation + "\n");
    ASSERT_EQ(initTranslationSystem(path("texts.transl").c_str(), VLM_LANG_UKRAINIAN), VLM_LANG_UKRAINIAN);
    catest::LogCapture log;
    EXPECT_TRUE(clearUpdateCache());
    EXPECT_TRUE(log.has(0, c.logged)) << log.all();
  }
  vlmResetTranslations(VLM_LANG_RUSSIAN);
}

// A source that is not an address is a file path copied into the folder; a
// missing one gives the runtime's code. A path beginning with the letters
// "http" is an address all the same: a file of that name is never copied.
TEST_F(UpdateCache, FetchingFilePaths) {
  const std::string folder = path("fetched");
  ASSERT_EQ(makeDirectory(folder.c_str(), 0700), 0);
  writeText(path("plain.bin"), "plain");
  const TCUpdationConfig settings;
  catest::LogCapture log;
  EXPECT_EQ(fetchFile(path("plain.bin").c_str(), folder.c_str(), settings, kMaxPlainUpdateBytes), 0u);
  EXPECT_EQ(vytest::FileText(folder + "/plain.bin"), "plain");

  const unsigned missing = fetchFile(path("missing.bin").c_str(), folder.c_str(), settings, kMaxPlainUpdateBytes);
  EXPECT_EQ(missing & 0xFFF00000u, 0xC0400000u) << std::hex << missing;
  EXPECT_NE(log.all().find("Копирование файла '" + path("missing.bin") + "' в '" + folder + "'"), std::string::npos)
      << log.all();

  const std::string here = std::filesystem::current_path();
  std::filesystem::current_path(base_);
  writeText(path("httpfile.bin"), "looks like a file");
  const unsigned asAddress = fetchFile("httpfile.bin", folder.c_str(), settings, kMaxPlainUpdateBytes);
  std::filesystem::current_path(here);
  EXPECT_NE(asAddress, 0u);
  EXPECT_FALSE(fileExists((folder + "/httpfile.bin").c_str()));
  EXPECT_NE(log.all().find("Ошибка загрузки файла обновления по сcылке: 'httpfile.bin'"), std::string::npos)
      << log.all();
}

}  // namespace
