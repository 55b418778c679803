// The modules p11-kit registers: the user's registration wins over the
// packages'; a registration's module must exist; SoftHSM2's package
// registration names the module file the tests load by its own path.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "p11/cryptoki/p11kit_modules.h"
#include "tests/support/oracle.h"
#include "tests/support/process_temp_dir.h"

namespace {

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
  std::ofstream(module) << "not loaded here";
  std::ofstream(registrations + "/vy-own.module") << "# a module of the user's\nmodule:  " << module << "  \n";
  std::ofstream(registrations + "/vy-gone.module") << "module: " << module << ".missing\n";
  std::ofstream(registrations + "/vy-none.module") << "critical: yes\n";
  const char* saved = getenv("XDG_CONFIG_HOME");
  const std::string savedText = saved != nullptr ? saved : "";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  const struct {
    const char* name;
    std::string path;
  } cases[] = {{"vy-own", module}, {"vy-gone", ""}, {"vy-none", ""}, {"vy-unregistered", ""},
               {"../modules/vy-own", ""}, {"", ""}};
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
