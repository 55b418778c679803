// Under valgrind, prints after each test how many errors memcheck counted
// while it ran, and at the end how many it counted outside every test:
//   [ MEMCHECK ] Suite.Test errors: N
//   [ MEMCHECK ] outside tests errors: N
// Memcheck shows an error once however often it recurs, but counts each
// occurrence, so the count is each test's own even where the tests of one
// run share code (tests/support/memcheck_cases.py reads it). Outside
// valgrind it prints nothing.
#include <gtest/gtest.h>
#include <valgrind/valgrind.h>

#include <cstdio>

namespace {

class MemcheckCaseErrors : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    const unsigned now = VALGRIND_COUNT_ERRORS;
    outside_ += now - counted_;
    counted_ = now;
  }
  void OnTestEnd(const ::testing::TestInfo& info) override {
    const unsigned now = VALGRIND_COUNT_ERRORS;
    std::printf("[ MEMCHECK ] %s.%s errors: %u\n", info.test_suite_name(), info.name(), now - counted_);
    std::fflush(stdout);
    counted_ = now;
  }
  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    outside_ += VALGRIND_COUNT_ERRORS - counted_;
    std::printf("[ MEMCHECK ] outside tests errors: %u\n", outside_);
    std::fflush(stdout);
  }

  unsigned counted_ = 0;
  unsigned outside_ = 0;
};

const bool kRegistered = [] {
  if (RUNNING_ON_VALGRIND) ::testing::UnitTest::GetInstance()->listeners().Append(new MemcheckCaseErrors);
  return true;
}();

}  // namespace
