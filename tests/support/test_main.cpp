// The main of every test binary: GoogleTest's, plus a private home and the run
// seed. The seed is printed when the tests start and again after each failed
// test, and each test's random stream restarts from it, so VY_TEST_SEED
// replays a failure.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/test_seed.h"

namespace {

std::string FullName(const ::testing::TestInfo& info) {
  return std::string(info.test_suite_name()) + "." + info.name();
}

class SeedReporter : public ::testing::EmptyTestEventListener {
  void OnTestProgramStart(const ::testing::UnitTest&) override {
    std::printf("Random operands come from VY_TEST_SEED=%" PRIu64 "\n", vytest::RunSeed());
    std::fflush(stdout);
  }
  void OnTestStart(const ::testing::TestInfo& info) override { vytest::StartTestStream(FullName(info)); }
  void OnTestEnd(const ::testing::TestInfo& info) override {
    if (!info.result()->Failed()) return;
    std::printf("VY_TEST_SEED=%" PRIu64 " replays %s (with --gtest_filter=%s alone)\n", vytest::RunSeed(),
                FullName(info).c_str(), FullName(info).c_str());
    std::fflush(stdout);
  }
};

// True in a death-test child that GoogleTest started again: it keeps its
// parent's home. Read from the command line, as this runs before main.
bool IsDeathTestChild() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string arg;
  while (std::getline(in, arg, '\0'))
    if (arg.rfind("--gtest_internal_run_death_test", 0) == 0) return true;
  return false;
}

// HOME, the XDG folders and the temporary folder (TMPDIR) of this process
// alone. CTest runs the tests of one binary side by side, one process each:
// a test that writes a setting must not change what a test in another
// process reads at the same moment. The scratch files the tests and the
// programs they start make under TMPDIR go with the folder, so that a run
// leaves nothing in the system's temporary folder.
// Made before any other static of the binary, so that a test file's own
// static set-up can still point a folder elsewhere; removed when the process
// that made it ends (a forked death-test child leaves it to its parent).
class PrivateHome {
 public:
  PrivateHome() {
    if (IsDeathTestChild()) return;
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/vy-home-XXXXXX";
    // Without it the tests would share the folders again: stop and say why.
    if (mkdtemp(tmpl.data()) == nullptr) {
      std::fprintf(stderr, "cannot make a private home folder from %s\n", tmpl.c_str());
      std::_Exit(2);
    }
    root_ = tmpl;
    const std::string home = root_ + "/home";
    for (const std::string& dir : {home, home + "/.config", home + "/.local", home + "/.local/share",
                                   home + "/.local/state", home + "/.cache"})
      mkdir(dir.c_str(), 0700);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    const std::string tmpdir = root_ + "/tmp";
    mkdir(tmpdir.c_str(), 0700);
    setenv("TMPDIR", tmpdir.c_str(), 1);
  }
  ~PrivateHome() {
    if (root_.empty() || getpid() != owner_) return;
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

 private:
  std::string root_;
  pid_t owner_ = getpid();
};

PrivateHome gPrivateHome __attribute__((init_priority(101)));

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  bool malformed = false;
  vytest::SeedFromEnvironment(&malformed);
  if (malformed) {
    std::fprintf(stderr, "VY_TEST_SEED must be a number (decimal or 0x hex)\n");
    return 2;
  }
  ::testing::UnitTest::GetInstance()->listeners().Append(new SeedReporter);
  return RUN_ALL_TESTS();
}
