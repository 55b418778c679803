// The library's fatal path, and that loading the library leaves SIGABRT alone.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include "core/common/fatal_abort.h"
#include "rtl/abort.h"

namespace {

void displayToStderr(const char* text, const char* caption) { std::fprintf(stderr, "[shown:%s]", caption); }

void silenceMessage(int* showMessage) { *showMessage = 0; }

}  // namespace

// This executable links the core: its attach code has run by now.
TEST(FatalAbort, LoadingTheCoreInstallsNoAbortHandler) {
  struct sigaction current {};
  ASSERT_EQ(sigaction(SIGABRT, nullptr, &current), 0);
  EXPECT_EQ(current.sa_handler, SIG_DFL);
  EXPECT_EQ(current.sa_flags & SA_SIGINFO, 0);
}

TEST(FatalAbortDeathTest, FatalPathEndsWithExitCodeThreeAndTheMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(VyX_FatalAbort(), testing::ExitedWithCode(3), "Критическая ошибка!");
  EXPECT_EXIT(
      {
        VyX_SetFatalDisplayHook(displayToStderr);
        VyX_FatalAbort();
      },
      testing::ExitedWithCode(3), "\\[shown:test_core_common\\]");
  // abort() itself is the system's: the process dies of the signal.
  EXPECT_EXIT(std::abort(), testing::KilledBySignal(SIGABRT), "");
}

TEST(FatalAbortDeathTest, AnAbortHookMaySuppressTheMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        addAbortHook(silenceMessage);
        VyX_SetFatalDisplayHook(displayToStderr);
        VyX_FatalAbort();
      },
      testing::ExitedWithCode(3), "^$");
}
