// The program's SIGABRT handler: abort() ends with the fatal message, in the
// interface language the handler was installed under, and exit code 3 once
// main() installed it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ctxviewer/app/abort_signal.h"
#include "rtl/translate.h"

TEST(AbortSignalDeathTest, AbortEndsWithTheMessageAndExitCodeThree) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    int language;
    const char* message;
  } cases[] = {
      {VLM_LANG_RUSSIAN, "^Критическая ошибка! Работа программы будет завершено в аварийном режиме\\.\n$"},
      {VLM_LANG_UKRAINIAN, "^Критична помилка! Роботу програми буде завершено в аварійному режимі\\.\n$"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    EXPECT_EXIT(
        {
          if (c.language == VLM_LANG_RUSSIAN) vlmResetTranslations(VLM_LANG_RUSSIAN);
          else if (initTranslationSystem(VY_TEST_BIN_DIR "/VyX509Translations.transl", c.language) < 0) std::exit(1);
          installAbortSignalHandler();
          std::abort();
        },
        testing::ExitedWithCode(3), c.message);
  }
}
