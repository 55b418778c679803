// Keys and passwords are settings: the built-in defaults, a user's
// configuration file over them, and the program's setters over both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/common/core_settings.h"

namespace {

// A configuration home of this process only, written before the settings
// are first read.
const std::filesystem::path kHome = [] {
  const auto home = std::filesystem::temp_directory_path() / ("vy_core_settings_" + std::to_string(getpid()));
  std::filesystem::create_directories(home / "Velmar");
  std::ofstream ini(home / "Velmar" / "VyX509Core.ini");
  ini << "[Core]\n"
      << "RecordKey=000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\n"
      << "DefaultContainerPassword=12345678\n"
      << "DefaultGostKey=0011\n";
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  return home;
}();

struct RemoveHome : testing::Environment {
  void TearDown() override { std::filesystem::remove_all(kHome); }
};
testing::Environment* const kCleanup = testing::AddGlobalTestEnvironment(new RemoveHome);

}  // namespace

TEST(CoreSettings, FileOverridesDefaultsAndSettersOverrideBoth) {
  // From the file.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(dmmKey()[i], i);
  EXPECT_EQ(VyX_DefContainerPassword(), "12345678");
  // A key of the wrong length in the file is ignored: the built-in default stays.
  const unsigned char kDefaultGostKeyStart[] = {0x3D, 0x92, 0x2B, 0x28};
  EXPECT_EQ(0, std::memcmp(VyX_DefGostKey(), kDefaultGostKeyStart, 4));
  // Defaults where the file says nothing.
  EXPECT_EQ(VyX_FallbackPassword(), "907153842");
  EXPECT_EQ(VyX_SettingsKeyText(), "VyX509Core settings");

  VyX_SetDefContainerPassword("87654321");
  EXPECT_EQ(VyX_DefContainerPassword(), "87654321");
  VyX_SetDefContainerPassword(nullptr);
  EXPECT_EQ(VyX_DefContainerPassword(), "60719248");
  unsigned char key[32];
  std::memset(key, 0xAB, sizeof key);
  VyX_SetRecordKey(key);
  EXPECT_EQ(dmmKey()[31], 0xAB);
  VyX_SetRecordKey(nullptr);
  EXPECT_EQ(dmmKey()[0], 0xA1);
}
