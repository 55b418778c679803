// Keys and passwords are settings: the built-in defaults, a user's
// configuration file over them, and the program's setters over both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/common/core_settings.h"
#include "core/records/base_key.h"
#include "tests/support/fresh_process.h"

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

// The settings as the first read of a process takes them from the file.
TEST(CoreSettings, FileOverridesDefaultsAndSettersOverrideBoth) {
  VY_ALONE_IN_A_PROCESS();
  // From the file.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(dmmKey().bytes()[i], i);
  EXPECT_EQ(VyX_DefContainerPassword(), "12345678");
  // A key of the wrong length in the file is ignored: the built-in default stays.
  const unsigned char kDefaultGostKeyStart[] = {0x3D, 0x92, 0x2B, 0x28};
  EXPECT_EQ(0, std::memcmp(VyX_DefGostKey().bytes(), kDefaultGostKeyStart, 4));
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
  EXPECT_EQ(dmmKey().bytes()[31], 0xAB);
  VyX_SetRecordKey(nullptr);
  EXPECT_EQ(dmmKey().bytes()[0], 0xA1);
}

// Readers racing setters see one whole value or the other: every getter
// hands out the caller's own copy, taken under the lock.
TEST(CoreSettings, ReadersRacingSettersSeeWholeValues) {
  const std::string textA(100, 'a'), textB = "b";
  unsigned char keyA[32], keyB[32];
  std::memset(keyA, 0x11, sizeof keyA);
  std::memset(keyB, 0x22, sizeof keyB);
  auto wholeKey = [&](const unsigned char* k, int n) {
    return n == 32 && (std::memcmp(k, keyA, 32) == 0 || std::memcmp(k, keyB, 32) == 0);
  };
  auto wholeText = [&](const TCSecret& t) { return t.equals(textA.c_str()) || t.equals(textB.c_str()); };
  VyX_SetDefGostKey(keyA);
  VyX_SetRecordKey(keyA);
  VyX_SetDefContainerPassword(textA.c_str());
  VyX_SetFallbackPassword(textA.c_str());
  VyX_SetSettingsKeyText(textA.c_str());
  std::atomic<bool> stop{false};
  std::thread setter([&] {
    for (int i = 0; i < 20000; ++i) {
      const unsigned char* k = (i % 2) ? keyA : keyB;
      const char* t = (i % 2) ? textA.c_str() : textB.c_str();
      VyX_SetDefGostKey(k);
      VyX_SetRecordKey(k);
      VyX_SetDefContainerPassword(t);
      VyX_SetFallbackPassword(t);
      VyX_SetSettingsKeyText(t);
    }
    stop = true;
  });
  int reads = 0;
  struct {
    int gost = 0, record = 0, recordRecord = 0, texts = 0;
  } bad;
  while (!stop || reads < 1000) {
    const TCSecret gost = VyX_DefGostKey(), record = dmmKey();
    bad.gost += !wholeKey(gost.bytes(), gost.length());
    bad.record += !wholeKey(record.bytes(), record.length());
    const TCSBaseKey recordKey = getDefKey();
    bad.recordRecord += !wholeKey(recordKey.buffPtr(), recordKey.getSize());
    bad.texts += !wholeText(VyX_DefContainerPassword()) + !wholeText(VyX_FallbackPassword()) +
                 !wholeText(VyX_SettingsKeyText());
    ++reads;
  }
  setter.join();
  EXPECT_EQ(bad.gost, 0) << "of " << reads;
  EXPECT_EQ(bad.record, 0) << "of " << reads;
  EXPECT_EQ(bad.recordRecord, 0) << "of " << reads;
  EXPECT_EQ(bad.texts, 0) << "of " << reads;
  VyX_SetDefGostKey(nullptr);
  VyX_SetRecordKey(nullptr);
  VyX_SetDefContainerPassword(nullptr);
  VyX_SetFallbackPassword(nullptr);
  VyX_SetSettingsKeyText(nullptr);
}
