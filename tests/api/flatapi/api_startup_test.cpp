// Start-up of the flat API: the settings file in the test's own settings
// folder, the digest mapping mode, the debug mask, the database login, the
// key-export switch, the log and debug callbacks, and a C caller.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "api/flatapi/VyX509API.h"
#include "api/flatapi/api_settings.h"
#include "core/keys/private_evp_key.h"
#include "rtl/log.h"
#include "rtl/settings.h"
#include "tests/support/fresh_process.h"
#include "tests/support/process_temp_dir.h"
#include "tests/support/shell.h"

namespace {

// Starts the API against settings files written for each case and reads the effect back through
// the getters, then checks how the log and debug callbacks replace the runtime's functions.
// Settings, mapping mode, debug mask and hooks are process-wide, so the order of steps matters and
// the tests put back much of what they change. The last two tests run separate programs through
// the shell and judge them by exit status, the C caller also by its output.
std::string settingsFile() { return std::string(apiSettingsFileName().c_str()); }

void writeSettings(const std::string& text, mode_t mode) {
  // The result is ignored because the folder may exist already.
  mkdir((std::string(TCSettings::settingsDir().c_str())).c_str(), 0700);
  const std::string file = settingsFile();
  // The temporary stream closes at the end of this statement, so the text is written out before
  // the mode changes.
  std::ofstream(file, std::ios::trunc) << text;
  // Set explicitly, since the umask would alter the mode of a new file and an existing file would
  // keep its old one.
  chmod(file.c_str(), mode);
}

struct SettingsCase {
  const char* name;
  const char* text;  // null: no file
  mode_t mode;
  TCDSTU4145DigestMapMode mapMode;
  uint64_t debugMask;
  const char* login;
  const char* password;
  bool exportAllowed;
};

// In order: a missing file keeps login and password of the read before;
// a removed file or key switches private-key export off again.
const SettingsCase kSettingsCases[] = {
    {"no file", nullptr, 0600, kMDMapKObjects, 0x4000, "", "", false},
    {"mode 2 and API trace", "[]\nalwaysDSTU7564=Yes\ndbgFlags=200\n", 0600, kMDMapAll, 0x200, "", "", false},
    {"keys before any header", "alwaysDSTU7564=true\ndbgFlags= 4200\n[other]\ndbgFlags=1\n", 0600, kMDMapAll, 0x4200,
     "", "", false},
    {"no", "[]\nalwaysDSTU7564=no\n", 0600, kMDMapKObjects, 0, "", "", false},
    {"zero, too large mask", "[]\nalwaysDSTU7564=0\ndbgFlags=123456789ab\n", 0600, kMDMapKObjects, 0xFFFFFFFF, "", "",
     false},
    {"password readable by others", "[]\ndbLogin=registrar\ndbPassword=Secr3t!\n", 0644, kMDMapKObjects, 0,
     "registrar", "", false},
    {"password private to the owner", "[]\ndbLogin=registrar\ndbPassword=Secr3t!\nallowPrivateKeyExport=Y\n", 0600,
     kMDMapKObjects, 0, "registrar", "Secr3t!", true},
    {"no file after a read", nullptr, 0600, kMDMapKObjects, 0x4000, "registrar", "Secr3t!", false},
    {"export off", "[]\nallowPrivateKeyExport=n\n", 0600, kMDMapKObjects, 0, "", "", false},
    {"export on again", "[]\nallowPrivateKeyExport=1\n", 0600, kMDMapKObjects, 0, "", "", true},
    {"export key removed", "[]\ndbLogin=registrar\n", 0600, kMDMapKObjects, 0, "registrar", "", false},
};

// The table starts from a process that never read the settings.
TEST(ApiStartup, SettingsFileTable) {
  // The first row expects an empty login, which fails if an earlier test in the same process has
  // read one.
  VY_ALONE_IN_A_PROCESS();
  for (const SettingsCase& c : kSettingsCases) {
    SCOPED_TRACE(c.name);
    remove(settingsFile().c_str());
    if (c.text != nullptr) writeSettings(c.text, c.mode);
    // Both starting values are marks. Rows without a file expect 0x4000 again, so the mask is left
    // alone there, while a file without dbgFlags expects 0. No row expects kMDMapOwnNid, so each
    // start has to set the mode, even without a file.
    csSetDbgOutMask(0x4000);
    setMDMapMode(kMDMapOwnNid);
    EXPECT_EQ(VyX_Initalize(), 0u);
    EXPECT_EQ(getMDMapMode(), c.mapMode);
    // dbgFlags is read as hexadecimal: "200" gives 0x200, and "123456789ab", too large for 32
    // bits, gives 0xFFFFFFFF.
    EXPECT_EQ(csGetDbgOutMask(), c.debugMask);
    const TVyXApiSettings s = apiSettings();
    EXPECT_STREQ(s.dbLogin.c_str(), c.login);
    EXPECT_STREQ(s.dbPassword.c_str(), c.password);
    EXPECT_EQ(VyX_PrivateKeyExportAllowed(), c.exportAllowed);
  }
  csSetDbgOutMask(0);
  remove(settingsFile().c_str());
}

TEST(ApiStartup, LongValuesAreCutAndTheLogFolderFollowsTheFile) {
  const std::string dir = vytest::ProcessTempDir() + "dbglog";
  const std::string login(300, 'l');
  writeSettings("[]\ndbgDir=" + dir + "\ndbLogin=" + login + "\n", 0600);
  EXPECT_EQ(VyX_Initalize(), 0u);
  // Of the 300 characters the first 259 are kept.
  EXPECT_EQ(std::string(apiSettings().dbLogin.c_str()), login.substr(0, 259));
  EXPECT_EQ(std::string(getDBGLogDir().c_str()), dir);
  disableDebugLog();
  remove(settingsFile().c_str());
  // With the file gone this start keeps the long login, as the table's row "no file after a read"
  // shows.
  VyX_Initalize();
}

struct LogSeen {
  std::vector<std::string> lines;
  std::vector<uint32_t> users;
  int previousCalls = 0;
};
LogSeen g_logSeen;

// Stands for the log function the host had before; its counter shows whether the library passes
// lines on to it.
int previousLogOut(uint32_t, const char*) {
  ++g_logSeen.previousCalls;
  return 0;
}
int logCallback(uint32_t user, uint32_t, const char* text) {
  g_logSeen.users.push_back(user);
  g_logSeen.lines.emplace_back(text);
  return 0;
}
int otherLogCallback(uint32_t, uint32_t, const char*) { return 0; }
std::vector<std::string> g_debugSeen;
// User value and text are joined, so that 5 and "x" are stored as "5:x" and one string shows both.
void debugCallback(uint32_t user, const char* text) { g_debugSeen.push_back(std::to_string(user) + ":" + text); }
int g_previousDisplayCalls = 0;
void previousDisplay(const char*) { ++g_previousDisplayCalls; }

TEST(ApiStartup, CallbacksChainTheRuntimesFunctionsAndPutThemBack) {
  // Must be installed before the first VyX_SetOnLog, which takes the function it finds as the one
  // to chain to and to restore later.
  const TVY_HLogOutFunc saved = csSetVY_HLogOutFunc(previousLogOut);
  EXPECT_EQ(VyX_SetOnLog(otherLogCallback, 1), 0u);
  EXPECT_EQ(VyX_SetOnLog(logCallback, 2), 0u);  // the library's hook is not taken as the previous one
  VY_HLogText(0x80800000u, "line one");
  EXPECT_EQ(g_logSeen.lines, std::vector<std::string>{"line one"});
  EXPECT_EQ(g_logSeen.users, std::vector<uint32_t>{2});
  // Exactly one call: the line is passed on once, although a callback was set twice.
  EXPECT_EQ(g_logSeen.previousCalls, 1);

  const TCsDisplayFunc savedDisplay = csSetDisplayFunc(previousDisplay);
  EXPECT_EQ(VyX_SetOnDebug(debugCallback, 5), 0u);
  // csOutDbgText delivers only what the mask lets through, so the bit is on just for this one
  // line.
  csSetDbgOutMask(DBG_MASK_API);
  csOutDbgText(DBG_MASK_API, "trace %d", 1);
  csSetDbgOutMask(0);
  ASSERT_EQ(g_debugSeen.size(), 1u);
  // rfind from position 0 matches only at the start, so this checks the prefix; the message itself
  // may stand anywhere after it.
  EXPECT_EQ(g_debugSeen[0].rfind("5:", 0), 0u);
  EXPECT_NE(g_debugSeen[0].find("trace 1"), std::string::npos);
  EXPECT_EQ(g_previousDisplayCalls, 0);  // never chained
  EXPECT_EQ(VyX_SetOnDebug(nullptr, 0), 0u);
  EXPECT_EQ(csGetDisplayFunc(), previousDisplay);
  uint32_t user = 0;
  EXPECT_EQ(VYX_GetOnDebug(&user), nullptr);
  EXPECT_EQ(VYX_GetOnLog(&user), logCallback);  // removing the debug callback leaves the log hook
  EXPECT_EQ(user, 2u);

  EXPECT_EQ(VyX_SetOnLog(nullptr, 0), 0u);
  EXPECT_EQ(csGetHLogOutFunc(), previousLogOut);
  EXPECT_EQ(VYX_GetOnLog(&user), nullptr);
  EXPECT_EQ(user, 0u);
  // Comes after the callbacks are removed, because removing them reinstalls previousLogOut and
  // previousDisplay and would undo this.
  csSetVY_HLogOutFunc(saved);
  csSetDisplayFunc(savedDisplay);
}

struct ProgramCase {
  const char* name;
  const char* settings;  // null: no file
  mode_t mode;
  bool logsIgnoredPassword;
};

const ProgramCase kProgramCases[] = {
    {"without settings", nullptr, 0600, false},
    {"with settings", "[]\nalwaysDSTU7564=Yes\ndbgFlags=200\n", 0600, false},
    {"password in a file others may read", "[]\ndbPassword=Secr3t!\n", 0644, true},
    {"password in a private file", "[]\ndbPassword=Secr3t!\n", 0600, false},
};

TEST(ApiStartup, CallerWrittenInC) {
  for (const ProgramCase& c : kProgramCases) {
    SCOPED_TRACE(c.name);
    // The index gives each case a folder of its own, config-0 to config-3, so no case sees the
    // settings of another.
    const std::string config = vytest::ProcessTempDir() + "config-" + std::to_string(&c - kProgramCases);
    mkdir(config.c_str(), 0700);
    mkdir((config + "/Velmar").c_str(), 0700);
    if (c.settings != nullptr) {
      std::ofstream(config + "/Velmar/VyX509API.ini") << c.settings;
      chmod((config + "/Velmar/VyX509API.ini").c_str(), c.mode);
    }
    int status = -1;
    // The variable is set for the child only, which makes it look for its settings in this case's
    // folder.
    const std::string out = vytest::ShellOutput(
        "XDG_CONFIG_HOME=" + vytest::ShellQuote(config) + " " VY_TEST_BIN_DIR "/api_client_program start", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("init=00000000\n"), std::string::npos) << out;
    EXPECT_NE(out.find("log=2 user=9\n"), std::string::npos) << out;
    EXPECT_NE(out.find("debug=none\n"), std::string::npos) << out;
    EXPECT_NE(out.find("reinit=00000000\n"), std::string::npos) << out;
    // The client sets its callback after the first start, so the line naming the file can only
    // come from the second one.
    EXPECT_EQ(out.find("VyX509API.ini") != std::string::npos, c.logsIgnoredPassword) << out;
    EXPECT_EQ(out.find("Secr3t"), std::string::npos) << out;
  }
}

// Loading the library leaves what the host had in its OpenSSL error queue.
TEST(ApiStartup, TheHostsQueuedErrorSurvivesLoading) {
  int status = -1;
  const std::string out =
      vytest::ShellOutput(VY_TEST_BIN_DIR "/host_load_program " VY_TEST_BIN_DIR "/libVyX509API.so", &status);
  EXPECT_EQ(status, 0) << out;
}

}  // namespace
