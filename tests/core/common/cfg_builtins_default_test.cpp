// Without the Windows all-users variables (the process runs with them empty)
// $ALLUSERS$ and $PUBLIC$ name the system's documented data folder, and
// nothing is logged as missing.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/common/cfg_macros.h"
#include "rtl/log.h"
#include "rtl/settings.h"
#include "tests/support/log_lines.h"

TEST(CfgBuiltins, AllUsersFoldersDefaultToTheDataFolderWithoutAWarning) {
  const char* allUsersVariable = std::getenv("ALLUSERSPROFILE");
  ASSERT_TRUE(allUsersVariable == nullptr || *allUsersVariable == '\0');
  vytest::caughtLogLines().clear();
  const TVY_HLogOutFunc previous = csSetVY_HLogOutFunc(vytest::catchLogLine);
  const TCString allUsers = getCFGMacroValue("ALLUSERS");  // the built-ins are taken here
  csSetVY_HLogOutFunc(previous);
  EXPECT_FALSE(TCSettings::dataDir().isEmpty());
  EXPECT_EQ(allUsers, TCSettings::dataDir());
  EXPECT_EQ(getCFGMacroValue("PUBLIC"), TCSettings::dataDir());
  EXPECT_TRUE(vytest::caughtLogLines().empty()) << vytest::caughtLogLines().front();
}
