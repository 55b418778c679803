// The operator's "update now" fetches off the GUI thread under the progress
// window: while the update server says nothing the windows stay live, and
// Cancel ends the download at once, leaves no fetched file and records no
// check, and the program's window stays open.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPushButton>
#include <QWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "ctxviewer/ca/test_ca.h"
#include "ctxviewer/config/update_now.h"
#include "ctxviewer/config/update_run.h"
#include "ctxviewer/framework/ProgressForm.h"
#include "ctxviewer/progress_watch.h"
#include "tests/ctxviewer/config/update_fixture.h"
#include "tests/ctxviewer/gui_test_env.h"
#include "tests/support/file_contents.h"

namespace {
namespace updprogress {

// The names of the files in the folder.
std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code failed;
  for (const auto& file : std::filesystem::directory_iterator(folder, failed))
    names.push_back(file.path().filename().string());
  return names;
}

}  // namespace updprogress
}  // namespace

class UpdateProgress : public updtest::UpdateFolders {
 protected:
  static void SetUpTestSuite() {
    if (vytest::OracleAvailable(vytest::Oracle::kOpensslCli) && vytest::OracleAvailable(vytest::Oracle::kPython3))
      ca_ = new catest::TestCa();
  }
  static void TearDownTestSuite() {
    delete ca_;
    ca_ = nullptr;
  }
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    VY_NEED_ORACLE(vytest::Oracle::kPython3);
    UpdateFolders::SetUp();
    ASSERT_TRUE(ca_ != nullptr && ca_->running());
  }

  static catest::TestCa* ca_;
};

catest::TestCa* UpdateProgress::ca_ = nullptr;

TEST_F(UpdateProgress, StalledDownloadKeepsTheWindowsLiveAndCancelEndsIt) {
  TCUpdationConfig config;
  config.href = ca_->url("/files/stalled-registry.xml").c_str();
  config.mode.assign(kUpdateOnCommand);
  config.lastCheck = 0;
  ASSERT_TRUE(config.saveConfig());
  // The server takes the request for the registry and then says nothing for 20 s.
  ASSERT_TRUE(ca_->script(R"([{"path":"/files/stalled-registry.xml","silence":true,"silence_seconds":20}])"));
  const size_t asked = ca_->recordsOf("/files/stalled-registry.xml").size();

  QWidget mainForm;
  mainForm.show();
  // Counted only while the server holds the request; then Cancel.
  const guitest::ProgressWatch watch(
      [&] { return ca_->recordsOf("/files/stalled-registry.xml").size() > asked; }, 10, "update_download_progress",
      [](TCProgressForm* form) { form->cancelButton()->click(); });
  QElapsedTimer clock;
  clock.start();
  updateNow(&mainForm);
  const qint64 took = clock.elapsed();

  EXPECT_GE(watch.ticks(), 10) << "the event loop ran while the server was silent";
  EXPECT_TRUE(watch.acted());
  EXPECT_TRUE(watch.cancelShown());
  EXPECT_EQ(watch.text(), "Проверка наличия обновлений программы...");
  EXPECT_LT(took, 8000) << "Cancel ends the download without waiting for the server";
  EXPECT_EQ(runningProgressForm(), nullptr);
  EXPECT_TRUE(mainForm.isVisible()) << "a cancelled run closes nothing";
  EXPECT_EQ(updprogress::filesIn(updates()), (std::vector<std::string>{"updateLog.txt"})) << "nothing half-fetched";
  const std::string log = vytest::FileText(updates() + "/updateLog.txt");
  EXPECT_NE(log.find("Ошибка загрузки файла обновления по сcылке: '" + ca_->url("/files/stalled-registry.xml")),
            std::string::npos)
      << log;
  TCUpdationConfig after;
  after.loadConfig();
  EXPECT_EQ(after.lastCheck, 0) << "a cancelled check is not recorded as done";
}

// A run that fails without Cancel reaches the user as before: the window
// goes away by itself and the log names the failed download.
TEST_F(UpdateProgress, FailedDownloadEndsTheWindowAndIsLogged) {
  TCUpdationConfig config;
  config.href = ca_->url("/files/missing-registry.xml").c_str();
  config.mode.assign(kUpdateOnCommand);
  ASSERT_TRUE(config.saveConfig());
  QWidget mainForm;
  mainForm.show();
  updateNow(&mainForm);
  EXPECT_EQ(runningProgressForm(), nullptr);
  EXPECT_TRUE(mainForm.isVisible());
  const std::string log = vytest::FileText(updates() + "/updateLog.txt");
  EXPECT_NE(log.find("Ошибка загрузки файла обновления по сcылке: '" + ca_->url("/files/missing-registry.xml")),
            std::string::npos)
      << log;
}
