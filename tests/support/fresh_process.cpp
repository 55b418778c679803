/*
 * Re-executes the running test binary with a filter for one test and turns the child's exit status
 * and printed summary into the current test's result. RanAloneInAChild passes the current test's
 * full name to RunAlone; the child then has one test to run, which ends the recursion.
 */
#include "tests/support/fresh_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace vytest {
namespace {

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

bool RanAloneInAChild() {
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  if (unit.test_to_run_count() == 1) return false;
  const ::testing::TestInfo& info = *unit.current_test_info();
  RunAlone(std::string(info.test_suite_name()) + "." + info.name());
  return true;
}

void RunAlone(const std::string& test, const std::string& environment) {
  // Resolved here because inside the shell command the link would name another program.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string command = (environment.empty() ? "" : environment + " ") + "'" + self +
                              "' --gtest_also_run_disabled_tests '--gtest_filter=" + test + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr) << command;
  std::string out;
  char chunk[4096];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
  const int status = pclose(pipe);
  const bool exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // GoogleTest exits with 0 for a skip too, so the summary line decides.
  if (exited && Contains(out, "[  SKIPPED ] 1 test")) GTEST_SKIP() << "skipped in its own process:\n" << out;
  EXPECT_TRUE(exited && Contains(out, "[  PASSED  ] 1 test")) << "in its own process:\n" << out;
}

}  // namespace vytest
