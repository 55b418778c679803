// The application path macros and the update settings: the edge cases of
// reading (fixture files, an injected clock), saving and the removal of a
// cleared registry certificate and proxy credentials, and the enciphered
// credentials judged by Bouncy Castle's GOST 34.311 and GOST 28147 under the
// default DSTU 4145 S-box.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/common/cfg_macros.h"
#include "ctxviewer/config/app_macros.h"
#include "ctxviewer/config/update_config.h"
#include "rtl/files.h"
#include "rtl/ini.h"
#include "rtl/settings.h"
#include "tests/support/bc_oracle.h"
#include "tests/support/file_contents.h"
#include "tests/support/oracle.h"
#include "tests/support/process_temp_dir.h"

namespace {

// Drives the update settings through real INI files: a test writes or saves the shared updates
// file or the application's own versions file, loads it into a new TCUpdationConfig and compares
// the fields. The folder variables, the clock, the start-check flag and the macros belong to the
// whole process, so the fixture sets them again before each test, folders first. The cases cover
// which file and key win, when a check counts as recent, which keys a save leaves out, and whether
// the stored credentials match an independent cipher.
constexpr time_t kNow = 1760000000;
time_t fixedClock() { return kNow; }

// Each test has its own settings and data folders, so tests running side by
// side never share the update files.
class UpdateSettings : public ::testing::Test {
 protected:
  // The two folder variables must be set before settingsDir() is asked and the macros are set up,
  // or the paths would still point at an earlier test's folders.
  void SetUp() override {
    const std::string base = vytest::ProcessTempDir() + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    ASSERT_EQ(makeDirectory(TCSettings::settingsDir().c_str(), 0700), 0);
    setUpdationClock(fixedClock);
    // ReadingEdgeCases changes this process-wide flag and TearDown leaves it alone, so it is
    // cleared here.
    setNoStartUpdate(false);
    // The macros are process-wide: forget the name an earlier test set up, so
    // that they follow this test's folders.
    registerCFGMacro("APPL", nullptr);
    setupApplicationMacros("UpdTest");
  }
  void TearDown() override { setUpdationClock(nullptr); }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next load. A failed open is silent and shows only as a later failed expectation.
  static void write(const TCString& path, const std::string& text) { std::ofstream(path.c_str()) << text; }
};

TEST_F(UpdateSettings, ApplicationMacros) {
  const std::string data = TCSettings::dataDir().c_str();
  EXPECT_EQ(applicationName(), "UpdTest");
  EXPECT_EQ(std::string(getCFGMacroValue("ALLUSERS").c_str()), data);
  EXPECT_EQ(std::string(getCFGMacroValue("APPLDATA").c_str()), data + "/UpdTest");
  EXPECT_EQ(std::string(getCFGMacroValue("XCFG").c_str()), data + "/UpdTest/xcfg");
  EXPECT_EQ(std::string(getCFGMacroValue("PFT").c_str()), data + "/UpdTest/nctx");
  EXPECT_EQ(std::string(getCFGMacroValue("UPDATES").c_str()), data + "/UpdTest/updates");
  EXPECT_FALSE(getCFGMacroValue("PROGRAMDIR").isEmpty());
  // The same name in other letter case changes nothing.
  setApplicationName("UPDTEST");
  EXPECT_EQ(applicationName(), "UpdTest");
  // A data name of its own moves the data folders, not the name.
  registerCFGMacro("APPLDATA_NAME", "Shared");
  // The new name has to differ in more than letter case, since the step above shows that a case
  // variant is ignored.
  setApplicationName("Other");
  EXPECT_EQ(applicationName(), "Other");
  EXPECT_EQ(std::string(getCFGMacroValue("APPLDATA").c_str()), data + "/Shared");
  EXPECT_EQ(std::string(getCFGMacroValue("UPDATES").c_str()), data + "/Shared/updates");
  // SetUp forgets only APPL, so without this line later tests in the process would inherit
  // "Shared" as their data folder name.
  registerCFGMacro("APPLDATA_NAME", nullptr);
}

TEST_F(UpdateSettings, ReadingEdgeCases) {
  struct Case {
    const char* what;
    std::string shared, own;  // file texts; empty: no file
    bool noStartUpdate;
    uint32_t mode;
    int32_t period, last;
    const char* href;
  };
  // Mode 3 is the start bit 1 plus the on-command bit 2. Asking for no start check takes the start
  // bit away, so 3 becomes 2 and 1 becomes 0. The own file keeps its values in the section with
  // the empty name, and is consulted only when the shared file has no section for the application:
  // in the last case its href loses although both files give one.
  const std::vector<Case> cases = {
      {"no files", "", "", false, 0, 0, 0, ""},
      {"mode wins over enabled", "[UpdTest]\nupdationMode=2\nenabled=1\n", "", false, 2, 0, 0, ""},
      {"enabled without mode", "[UpdTest]\nenabled=5\ncheckPeriod=7\nlastCheck=99\n", "", false, 3, 7, 99, ""},
      {"mode not hexadecimal", "[UpdTest]\nupdationMode=zz\nenabled=1\n", "", false, 3, 0, 0, ""},
      {"hexadecimal mode", "[UpdTest]\nupdationMode=A\n", "", false, 10, 0, 0, ""},
      {"no start check asked", "[UpdTest]\nupdationMode=3\n", "", true, 2, 0, 0, ""},
      {"no start check asked of a start-only mode: not configured", "[UpdTest]\nupdationMode=1\n", "", true, 0, 0,
       0, ""},
      {"own file when the shared one lacks the section", "[Other]\nupdationMode=3\n",
       "[]\nupdationMode=1\nhref=http://h/u.sxml\n", false, 1, 0, 0, "http://h/u.sxml"},
      {"shared section wins", "[UpdTest]\nhref=http://shared/\n", "[]\nhref=http://own/\n", false, 0, 0, 0,
       "http://shared/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both files go before each case, because an empty text writes nothing and the previous case's
    // file would otherwise be read.
    std::remove(sharedUpdatesFile().c_str());
    std::remove(applicationVersionsFile().c_str());
    if (!c.shared.empty()) write(sharedUpdatesFile(), c.shared);
    if (!c.own.empty()) write(applicationVersionsFile(), c.own);
    setNoStartUpdate(c.noStartUpdate);
    // A new object starts with mode on command, period 1 and the clock's time, so the zeros
    // expected for missing keys show that loading replaces these defaults.
    TCUpdationConfig config;
    EXPECT_TRUE(config.loadConfig());
    EXPECT_EQ(config.mode.value(), c.mode);
    EXPECT_EQ(config.checkPeriod, c.period);
    EXPECT_EQ(config.lastCheck, c.last);
    EXPECT_EQ(config.href, c.href);
    EXPECT_TRUE(config.proxy.isEmpty() && config.proxyUser.isEmpty() && config.proxyPassword.empty());
    // The mode read on its own, without a config object, must agree with the loaded one.
    EXPECT_EQ(readUpdateMode(), c.mode);
  }
}

TEST_F(UpdateSettings, RecentChecksFollowTheClock) {
  struct Case {
    int32_t period;
    time_t ago;
    bool recent;
  };
  // The period counts days: with period 1, a check 23 hours ago is recent and one 25 hours ago is
  // not. Period 0 makes even a check of this very second not recent, while a last check one hour
  // in the future still counts as recent.
  const Case cases[] = {{1, 23 * 3600, true}, {1, 25 * 3600, false}, {0, 0, false}, {2, 47 * 3600, true},
                        {2, 49 * 3600, false}, {1, -3600, true}};
  for (const Case& c : cases) {
    TCUpdationConfig config;
    config.checkPeriod = c.period;
    config.lastCheck = static_cast<int32_t>(kNow - c.ago);
    EXPECT_EQ(config.isCheckedRecently(), c.recent) << c.period << " " << c.ago;
  }
  TCUpdationConfig fresh;
  EXPECT_EQ(fresh.lastCheck, kNow);
  EXPECT_EQ(fresh.mode.value(), kUpdateOnCommand);
  EXPECT_EQ(fresh.checkPeriod, 1);
  // Moves the value off the constructor's kNow. Nothing has been saved yet, and loading without a
  // file gives 0, so kNow in the loaded object proves that markChecked() wrote the file itself.
  fresh.lastCheck = 5;
  fresh.markChecked();
  TCUpdationConfig loaded;
  loaded.loadConfig();
  EXPECT_EQ(loaded.lastCheck, kNow);
}

// Saved settings read back; a cleared registry certificate or proxy
// credential leaves no key behind, and stays cleared when read back.
TEST_F(UpdateSettings, SavingRoundTripsAndRemovesClearedCredentials) {
  TCUpdationConfig saved;
  saved.mode.assign(kUpdateAtStart | kUpdateOnCommand);
  saved.checkPeriod = 3;
  saved.href = "https://127.0.0.1:8443/update/updates.sxml";
  saved.extCert = "updsigner.cer";
  saved.proxy = "proxy.example:3128";
  saved.proxyUser = "Користувач";
  saved.proxyPassword.assign("proxy secret");
  ASSERT_TRUE(saved.saveConfig());
  const std::string text = vytest::FileText(sharedUpdatesFile().c_str());
  EXPECT_NE(text.find("[UpdTest]"), std::string::npos);
  EXPECT_NE(text.find("updationMode=3"), std::string::npos);
  // Neither credential may stand in the file as readable text.
  EXPECT_EQ(text.find("proxy secret"), std::string::npos);
  EXPECT_EQ(text.find("Користувач"), std::string::npos);

  TCUpdationConfig loaded;
  ASSERT_TRUE(loaded.loadConfig());
  EXPECT_EQ(std::string(loaded.c_str()), std::string(sharedUpdatesFile().c_str()));
  EXPECT_EQ(loaded.mode.value(), 3u);
  EXPECT_EQ(loaded.checkPeriod, 3);
  // The test never set lastCheck; the saved value is the one the constructor took from the fixed
  // clock.
  EXPECT_EQ(loaded.lastCheck, kNow);
  EXPECT_EQ(loaded.href, saved.href);
  EXPECT_EQ(loaded.extCert, "updsigner.cer");
  EXPECT_EQ(loaded.proxyUser, "Користувач");
  EXPECT_STREQ(loaded.proxyPassword.c_str(), "proxy secret");
  EXPECT_EQ(std::string(getRegistryCertificatePath(loaded).c_str()),
            std::string(TCSettings::dataDir().c_str()) + "/updsigner.cer");

  struct Step {
    const char* what;
    void (*change)(TCUpdationConfig&);
    bool extCert, proxy, user, password;
  };
  // The steps act on one config and add up, so their order decides the expected flags. After
  // "proxy cleared", for instance, only extCert is left, because the password and user went in the
  // two steps before.
  const Step steps[] = {
      {"password cleared", [](TCUpdationConfig& c) { c.proxyPassword.wipe(); }, true, true, true, false},
      {"user cleared", [](TCUpdationConfig& c) { c.proxyUser = ""; }, true, true, false, false},
      {"proxy cleared", [](TCUpdationConfig& c) { c.proxy = ""; }, true, false, false, false},
      {"registry certificate cleared", [](TCUpdationConfig& c) { c.extCert = ""; }, false, false, false, false},
  };
  TCUpdationConfig config;
  config.loadConfig();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change(config);
    ASSERT_TRUE(config.saveConfig());
    // Reads the file again from disk, since a key saved with an empty value would look the same as
    // a removed one in a loaded config.
    TCMemIniFile ini(sharedUpdatesFile().c_str());
    EXPECT_EQ(ini.valueExists("UpdTest", "extCert"), s.extCert);
    EXPECT_EQ(ini.valueExists("UpdTest", "proxy"), s.proxy);
    EXPECT_EQ(ini.valueExists("UpdTest", "proxy_id"), s.user);
    EXPECT_EQ(ini.valueExists("UpdTest", "proxy_bp"), s.password);
  }
  // As after a restart: the cleared certificate is not read back.
  TCUpdationConfig restarted;
  ASSERT_TRUE(restarted.loadConfig());
  EXPECT_TRUE(restarted.extCert.isEmpty());
  EXPECT_TRUE(getRegistryCertificatePath(restarted).isEmpty());
}

TEST_F(UpdateSettings, RegistryCertificateFromTheOwnFile) {
  // This config is never loaded, so its extCert is empty and the name has to come from the own
  // file. The file is looked up at each call: the first finds none, the second finds the one
  // written in between.
  TCUpdationConfig config;
  EXPECT_TRUE(getRegistryCertificatePath(config).isEmpty());
  write(applicationVersionsFile(), "[]\nlastUpdated=1\nextCert=own.cer\n");
  EXPECT_EQ(std::string(getRegistryCertificatePath(config).c_str()), std::string(TCSettings::dataDir().c_str()) + "/own.cer");
}

// The stored proxy user is Base64 of GOST 28147 ECB over the zero-padded
// text under the GOST 34.311 hash of the proxy address; the other way, a
// password Bouncy Castle enciphered under the hash of the user reads back.
// Bouncy Castle is asked twice: the two keys, then the two blocks.
TEST_F(UpdateSettings, EncipheredCredentialsAgreeWithBouncyCastle) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  TCUpdationConfig saved;
  saved.proxy = "proxy.example:3128";
  saved.proxyUser = "operator";
  saved.proxyPassword.assign("secret");
  ASSERT_TRUE(saved.saveConfig());
  TCMemIniFile ini(sharedUpdatesFile().c_str());
  bool ok = false;
  const std::vector<uint8_t> stored = ini.readString("UpdTest", "proxy_id").fromBase64(&ok);
  ASSERT_TRUE(ok);
  // The eight bytes of "operator" are padded with zeros to 32 before enciphering, which makes four
  // cipher blocks of 8 bytes.
  ASSERT_EQ(stored.size(), 32u);
  const std::string proxy = "proxy.example:3128";
  const std::string user = "operator";
  // The hashes come back as hexadecimal text and go unchanged into the cipher commands below:
  // keys[0], from the proxy, enciphers the user, and keys[1], from the user, the password.
  const auto keys = vytest::RunBouncyCastleLines(
      {"gost3411-dke enc 256 - - " + vytest::BcField(std::vector<uint8_t>(proxy.begin(), proxy.end())),
       "gost3411-dke enc 256 - - " + vytest::BcField(std::vector<uint8_t>(user.begin(), user.end()))});
  ASSERT_EQ(keys.size(), 2u);
  std::vector<uint8_t> plain(32, 0);
  std::copy_n("operator", 8, plain.begin());
  std::vector<uint8_t> password(32, 0);
  std::copy_n("Bouncy pass", 11, password.begin());
  const auto blocks = vytest::RunBouncyCastleLines({"gost-ecb enc 64 " + keys[0] + " - " + vytest::BcField(plain),
                                                    "gost-ecb enc 64 " + keys[1] + " - " + vytest::BcField(password)});
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(vytest::BcField(stored), blocks[0]);

  std::vector<uint8_t> theirBytes;
  // Two hexadecimal digits make one byte, so 64 digits give 32 bytes.
  for (size_t i = 0; i + 1 < blocks[1].size(); i += 2)
    theirBytes.push_back(static_cast<uint8_t>(std::stoi(blocks[1].substr(i, 2), nullptr, 16)));
  ASSERT_EQ(theirBytes.size(), 32u);
  TCString encoded;
  encoded.toBase64(theirBytes.data(), static_cast<int>(theirBytes.size()));
  // Only the password is replaced. The proxy and user saved above must stay, because loading
  // deciphers the user under the proxy and then needs that user for the password's key.
  ini.writeString("UpdTest", "proxy_bp", encoded.c_str());
  ASSERT_EQ(ini.save(sharedUpdatesFile().c_str()), 0);
  TCUpdationConfig loaded;
  loaded.loadConfig();
  EXPECT_EQ(loaded.proxyUser.str(), "operator");
  // The password fills 11 of the 32 bytes; the zero padding after it must not show up in the text
  // read back.
  EXPECT_STREQ(loaded.proxyPassword.c_str(), "Bouncy pass");
}

}  // namespace
