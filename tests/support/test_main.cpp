// The main of every test binary: GoogleTest's, plus the run seed. The seed
// is printed when the tests start and again after each failed test, and each
// test's random stream restarts from it, so VY_TEST_SEED replays a failure.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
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
