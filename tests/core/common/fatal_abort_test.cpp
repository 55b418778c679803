// abort() that no one else handles ends in the library's fatal path: the
// message on standard error, the display hook, and exit code 3.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "core/velmar_engine/fatal_abort.h"
#include "rtl/abort.h"

namespace {

void displayToStderr(const char* text, const char* caption) { std::fprintf(stderr, "[shown:%s]", caption); }

void silenceMessage(int* showMessage) { *showMessage = 0; }

}  // namespace

TEST(FatalAbortDeathTest, AbortEndsWithExitCodeThreeAndTheMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::abort(), testing::ExitedWithCode(3), "Критическая ошибка!");
  EXPECT_EXIT(
      {
        VyX_SetFatalDisplayHook(displayToStderr);
        std::abort();
      },
      testing::ExitedWithCode(3), "\\[shown:test_core_common\\]");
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
