// The program's SIGABRT handler: abort() ends with the fatal message and exit
// code 3 once main() installed it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ctxviewer/app/abort_signal.h"

TEST(AbortSignalDeathTest, AbortEndsWithTheMessageAndExitCodeThree) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        installAbortSignalHandler();
        std::abort();
      },
      testing::ExitedWithCode(3), "^Критическая ошибка! Работа программы будет завершено в аварийном режиме\\.\n$");
}
