// The watchdog of the widget tests and the bound of their modal hooks, seen
// from outside: each case made to stall runs alone in a child process of this
// binary under a short bound, and the child's output and exit status are
// checked. A stall must end the process with status 1 and a failure that
// names the test and shows the windows, the modal stack and the long work; a
// hook past its bound fails on its own line and still answers a late dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ctxviewer/framework/ProgressForm.h"
#include "ctxviewer/gui_test_env.h"
#include "ctxviewer/gui_watchdog.h"
#include "tests/support/shell.h"

namespace {

std::atomic<bool> g_failureSeen{false};

// Tells the long work of a case that its test has failed.
class FailureSeen : public ::testing::EmptyTestEventListener {
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (result.failed()) g_failureSeen = true;
  }
};

// Work that never ends; its thread goes with the process.
void neverEnds() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// The hooks of the cases below, each on the line its failure names.
constexpr int kNeverShownLine = __LINE__ + 1;
void armNeverShown() { guitest::onModalOf("TNeverShown", [](QWidget*) {}); }
constexpr int kAnswerLine = __LINE__ + 2;
void armAnswer(bool* answered) {
  guitest::onModalOf("QMessageBox", [answered](QWidget* w) {
    *answered = true;
    static_cast<QDialog*>(w)->accept();
  });
}

}  // namespace

// A window, a modal dialog over it, long work under its progress window over
// that, and a hook for a dialog that never comes: the event loop runs, nothing
// ends.
TEST(Watchdog, DISABLED_StallsInLongWorkOverAModalDialog) {
  QWidget window;
  window.setWindowTitle("Окно теста");
  window.show();
  armNeverShown();
  QDialog outer(&window);
  outer.setWindowTitle("Внешний диалог");
  QTimer::singleShot(0, &outer, [] { runLongWork(QString::fromUtf8("Работа без конца"), false, neverEnds); });
  outer.exec();
}

// The GUI thread itself stops outside any event loop.
TEST(Watchdog, DISABLED_StallsOutsideTheEventLoop) { neverEnds(); }

// The hook's dialog comes only after the hook's bound has failed the test:
// the hook still answers it, and the test ends before the watchdog's bound.
TEST(Watchdog, DISABLED_DialogComesAfterTheHooksBound) {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FailureSeen);
  bool answered = false;
  armAnswer(&answered);
  runLongWork(QString::fromUtf8("Работа до отказа ловушки"), false, [] {
    while (!g_failureSeen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  QMessageBox late(QMessageBox::Information, "Поздний диалог", "после срока ловушки");
  late.exec();
  EXPECT_TRUE(answered);
}

// Two steps, each within the bound and together beyond it: the bound is a step's.
TEST(Watchdog, DISABLED_StepsEachWithinTheBound) {
  for (int step = 0; step < 2; ++step) {
    guitest::watchdogNextStep();
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  }
}

namespace {

struct ChildRun {
  int status;
  std::string output;
};

ChildRun runAlone(const std::string& test, int watchdogSeconds) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  ChildRun run{};
  run.output = vytest::ShellOutput("VY_TEST_WATCHDOG_SECONDS=" + std::to_string(watchdogSeconds) + " " +
                                       vytest::ShellQuote(self) + " --gtest_also_run_disabled_tests " +
                                       vytest::ShellQuote("--gtest_filter=Watchdog." + test) + " 2>&1",
                                   &run.status);
  return run;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The lines of the report that follow its heading, up to the next heading.
std::string section(const std::string& output, const std::string& heading) {
  const size_t at = output.find(heading + "\n");
  if (at == std::string::npos) return {};
  size_t end = at + heading.size() + 1;
  while (end < output.size() && output.compare(end, 2, "  ") == 0) end = output.find('\n', end) + 1;
  return output.substr(at, end - at);
}

}  // namespace

TEST(WatchdogReport, StallInTheEventLoopFailsTheTestWithTheWindowsAndExits) {
  const std::string test = "DISABLED_StallsInLongWorkOverAModalDialog";
  const ChildRun run = runAlone(test, 10);
  const std::string& out = run.output;
  EXPECT_EQ(run.status, 1) << out;
  EXPECT_TRUE(contains(out, "watchdog: Watchdog." + test + " has not ended after 10 s")) << out;
  EXPECT_TRUE(contains(out, "[  FAILED  ] Watchdog." + test + " (stopped by the watchdog)")) << out;
  const std::string windows = section(out, "top-level widgets:");
  EXPECT_TRUE(contains(windows, "QWidget \"Окно теста\" shown")) << out;
  EXPECT_TRUE(contains(windows, "QDialog \"Внешний диалог\" shown, application-modal")) << out;
  // The progress window of the work on top of the dialog.
  const std::string stack = section(out, "modal stack, top first:");
  const size_t progress = stack.find("TCProgressForm #WorkProgress");
  const size_t dialog = stack.find("QDialog \"Внешний диалог\"");
  EXPECT_NE(progress, std::string::npos) << out;
  EXPECT_NE(dialog, std::string::npos) << out;
  EXPECT_LT(progress, dialog) << out;
  EXPECT_TRUE(contains(stack, "TCProgressForm #WorkProgress \"\" shown, application-modal, the active modal window"))
      << out;
  EXPECT_TRUE(contains(section(out, "long work running:"), "\"Работа без конца\"")) << out;
  // The hook failed on its own line at half the bound, and is still listed.
  EXPECT_TRUE(contains(out, "watchdog_test.cpp:" + std::to_string(kNeverShownLine) + ": Failure")) << out;
  EXPECT_TRUE(contains(out, "no modal dialog of class TNeverShown came for this hook within 5 s")) << out;
  EXPECT_TRUE(contains(section(out, "modal hooks waiting:"), "modal dialog of class TNeverShown, armed at ")) << out;
}

TEST(WatchdogReport, GuiThreadBlockedOutsideTheEventLoopIsNamedSo) {
  const std::string test = "DISABLED_StallsOutsideTheEventLoop";
  const ChildRun run = runAlone(test, 3);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_TRUE(contains(run.output, "watchdog: Watchdog." + test + " has not ended after 3 s")) << run.output;
  EXPECT_TRUE(contains(run.output, "it is blocked outside any event loop")) << run.output;
  EXPECT_TRUE(contains(run.output, "[  FAILED  ] Watchdog." + test + " (stopped by the watchdog)")) << run.output;
}

TEST(WatchdogReport, HookPastItsBoundFailsOnItsLineAndAnswersALateDialog) {
  const std::string test = "DISABLED_DialogComesAfterTheHooksBound";
  const ChildRun run = runAlone(test, 10);
  const std::string& out = run.output;
  EXPECT_EQ(run.status, 1) << out;
  EXPECT_TRUE(contains(out, "watchdog_test.cpp:" + std::to_string(kAnswerLine) + ": Failure")) << out;
  EXPECT_TRUE(contains(out, "no modal dialog of class QMessageBox came for this hook within 5 s, long work included"))
      << out;
  EXPECT_TRUE(contains(section(out, "long work running:"), "\"Работа до отказа ловушки\"")) << out;
  EXPECT_TRUE(contains(out, "the modal dialog of class QMessageBox came after the hook's bound")) << out;
  // The test ended by itself, the hook's failure its only one.
  EXPECT_TRUE(contains(out, "[  FAILED  ] Watchdog." + test + " (")) << out;
  EXPECT_FALSE(contains(out, "watchdog: ")) << out;
  EXPECT_FALSE(contains(out, "stopped by the watchdog")) << out;
}

TEST(WatchdogReport, EachStepOfALongTestHasTheWholeBound) {
  const ChildRun run = runAlone("DISABLED_StepsEachWithinTheBound", 6);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_FALSE(contains(run.output, "watchdog: ")) << run.output;
}
