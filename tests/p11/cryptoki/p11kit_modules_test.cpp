// The modules p11-kit registers: the user's registration wins over the
// packages'; a registration's module must exist; SoftHSM2's package
// registration names the module file the tests load by its own path. The
// start-up line of a missing token-kind descriptor.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/common/cfg_macros.h"
#include "p11/cryptoki/p11_descriptor.h"
#include "p11/cryptoki/p11kit_modules.h"
#include "rtl/log.h"
#include "tests/support/log_lines.h"
#include "tests/support/oracle.h"
#include "tests/support/process_temp_dir.h"

namespace {

// Compares device and inode, so a symbolic link or another spelling of the path still counts as
// the same file. A path that cannot be read by stat gives false, even against itself.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

TEST(P11KitModules, UserRegistrationsNameExistingModulesOnly) {
  const std::string config = vytest::ProcessTempDir() + "p11kit-config";
  const std::string registrations = config + "/pkcs11/modules";
  std::filesystem::create_directories(registrations);
  const std::string module = vytest::ProcessTempDir() + "p11kit-module.so";
  // Plain text is enough: the lookup is expected to check that the file exists, not to load it.
  std::ofstream(module) << "not loaded here";
  // The comment line and the two blanks on either side of the value must not end up in the
  // returned path, which is compared exactly.
  std::ofstream(registrations + "/vy-own.module") << "# a module of the user's\nmodule:  " << module << "  \n";
  std::ofstream(registrations + "/vy-gone.module") << "module: " << module << ".missing\n";
  std::ofstream(registrations + "/vy-none.module") << "critical: yes\n";
  const char* saved = getenv("XDG_CONFIG_HOME");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  const std::string savedText = saved != nullptr ? saved : "";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  // An empty path means no module is expected. "../modules/vy-own" would lead back to the valid
  // vy-own.module if it were simply joined to the directory, yet it must find nothing.
  const struct {
    const char* name;
    std::string path;
  } cases[] = {{"vy-own", module}, {"vy-gone", ""}, {"vy-none", ""}, {"vy-unregistered", ""},
               {"../modules/vy-own", ""}, {"", ""}};
  // EXPECT rather than ASSERT, so a failing case cannot leave the test before the environment is
  // restored.
  for (const auto& c : cases) EXPECT_EQ(p11KitModulePath(c.name), c.path) << c.name;
  if (saved != nullptr) setenv("XDG_CONFIG_HOME", savedText.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

TEST(P11KitModules, SoftHsmPackageRegistrationNamesItsModule) {
  VY_NEED_ORACLE(vytest::Oracle::kSoftHsm);
  const std::string path = p11KitModulePath("softhsm2");
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path[0], '/');
  EXPECT_TRUE(sameFile(path, VY_SOFTHSM_MODULE)) << path;
}

// Without a descriptor the log line names the places it was looked for.
TEST(P11Descriptor, MissingDescriptorNamesThePlacesSearched) {
  const std::string appData = vytest::ProcessTempDir() + "no-descriptor";
  std::filesystem::create_directories(appData);
  const std::string beside = std::string(VY_TEST_BIN_DIR) + "/p11Depot.xcfg";
  // Skips before the macro and the log function, which outlive this test, are changed.
  if (access(beside.c_str(), F_OK) == 0) GTEST_SKIP() << "a descriptor lies beside the library";
  registerCFGMacro("APPLDATA", appData.c_str());
  vytest::caughtLogLines().clear();
  const TVY_HLogOutFunc previous = csSetVY_HLogOutFunc(vytest::catchLogLine);
  EXPECT_EQ(P11InitializeByDefList(), 0);
  // Restored ahead of the ASSERT below, which returns from the test when it fails.
  csSetVY_HLogOutFunc(previous);
  unregisterCFGMacro("APPLDATA");
  ASSERT_EQ(vytest::caughtLogLines().size(), 1u);
  const std::string& line = vytest::caughtLogLines()[0];
  EXPECT_NE(line.find(appData + "/p11Depot.xcfg"), std::string::npos) << line;
  EXPECT_NE(line.find(beside), std::string::npos) << line;
}
