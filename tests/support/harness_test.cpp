// The test harness itself, checked by running test binaries again as child
// processes: a test whose oracle is hidden skips and names it, and fails under
// VY_REQUIRE_ORACLES=1; a failed test prints the seed that replays its operands;
// a missing vector file fails the test that reads it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>

#include "tests/support/hex.h"
#include "tests/support/oracle.h"
#include "tests/support/test_rng.h"
#include "tests/support/test_seed.h"
#include "tests/support/vector_file.h"

namespace {

struct ChildRun {
  int status = -1;
  std::string output;
};

// Runs a test binary of the build's bin folder on one filter, with the given
// `env` arguments (assignments and -u removals) on top of this environment.
ChildRun RunTests(const std::string& binary, const std::string& filter, const std::string& env) {
  const std::string cmd = "cd '" VY_TEST_BIN_DIR "' && /usr/bin/env " + env + " './" + binary +
                          "' --gtest_also_run_disabled_tests '--gtest_filter=" + filter + "' 2>&1";
  ChildRun run;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer{};
  size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.output.append(buffer.data(), n);
  const int rc = pclose(pipe);
  run.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return run;
}

std::string ThisBinary() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  const std::string full(path, static_cast<size_t>(n));
  return full.substr(full.rfind('/') + 1);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One real test per oracle, and how to hide that oracle from it.
struct OracleCase {
  const char* binary;
  const char* test;
  const char* hide;
  const char* name;  // part of the oracle's name in the message
};

const OracleCase kOracleCases[] = {
    {"test_core_gost", "GostMac.MatchesGostEngineUnderTheSameSbox", "OPENSSL_ENGINES=", "GOST engine"},
    {"test_core_ext", "ExtEntry.ExtensionsPrintedByOpenSSL", "PATH=/nonexistent", "openssl command"},
    {"test_core_json", "JsonTokenizer.AgreesWithPythonJson", "PATH=/nonexistent", "python3"},
    {"test_core_xml", "XmlNodeRoundTrip.Cp1251FileIsNotDoubleEncoded", "PATH=/nonexistent", "xmllint"},
    {"test_cryptolib_sym", "DesFamilies.AllModesMatchOpenssl", "OPENSSL_MODULES=/nonexistent", "legacy provider"},
    {"test_cryptolib_sym", "Kalyna.MatchesBouncyCastleBothWays", "PATH=/nonexistent", "Bouncy Castle"},
#ifdef VY_GUI_TESTS
    {"test_ctxviewer_components", "TablePrinter.RowExactlyAtThePageBottomStaysOnThePage", "PATH=/nonexistent",
     "pdftotext"},
#endif
};

TEST(OracleHidden, TestSkipsNamingItAndFailsWhenOraclesAreRequired) {
  for (const OracleCase& c : kOracleCases) {
    SCOPED_TRACE(c.test);
    const ChildRun skipped = RunTests(c.binary, c.test, std::string("-u VY_REQUIRE_ORACLES ") + c.hide);
    EXPECT_EQ(skipped.status, 0) << skipped.output;
    EXPECT_TRUE(Contains(skipped.output, "[  SKIPPED ] " + std::string(c.test))) << skipped.output;
    EXPECT_TRUE(Contains(skipped.output, "oracle missing: ")) << skipped.output;
    EXPECT_TRUE(Contains(skipped.output, c.name)) << skipped.output;

    const ChildRun failed = RunTests(c.binary, c.test, std::string("VY_REQUIRE_ORACLES=1 ") + c.hide);
    EXPECT_NE(failed.status, 0) << failed.output;
    EXPECT_TRUE(Contains(failed.output, "[  FAILED  ] " + std::string(c.test))) << failed.output;
    EXPECT_TRUE(Contains(failed.output, c.name)) << failed.output;
  }
}

// With nothing hidden the same tests find their oracles (as CI requires).
TEST(OracleHidden, TestsFindInstalledOracles) {
  if (!vytest::OraclesRequired()) GTEST_SKIP() << "checked where the oracles are required (VY_REQUIRE_ORACLES=1)";
  for (const OracleCase& c : kOracleCases) {
    const ChildRun run = RunTests(c.binary, c.test, "");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "[       OK ] " + std::string(c.test))) << run.output;
  }
}

// Prints where this process keeps its settings and leaves one there. Run only
// as a child of the test below.
TEST(PrivateHome, DISABLED_WritesASetting) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  ASSERT_NE(config, nullptr);
  FILE* f = std::fopen((std::string(config) + "/setting").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // A scratch file where the tests make theirs (GoogleTest's TempDir reads TMPDIR).
  f = std::fopen((::testing::TempDir() + "scratch").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  std::printf("home <%s> config <%s> tmp <%s> end\n", std::getenv("HOME"), config, std::getenv("TMPDIR"));
}

// Two processes of one binary, as CTest runs them side by side, keep their
// settings and scratch files apart, in folders that go with their processes.
TEST(PrivateHome, EachProcessHasItsOwnSettingsFolders) {
  const std::string self = ThisBinary();
  const std::string shared = "/tmp/vy-shared-home";
  // The children's temporary folder: this process's own.
  const std::string given = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp";
  const std::string env = "HOME=" + shared + " XDG_CONFIG_HOME=" + shared + "/.config TMPDIR=" + given;
  std::string homes[2], tmps[2];
  for (int i = 0; i < 2; ++i) {
    const ChildRun run = RunTests(self, "PrivateHome.DISABLED_WritesASetting", env);
    ASSERT_EQ(run.status, 0) << run.output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.output, m, std::regex("home <([^>]*)> config <([^>]*)> tmp <([^>]*)> end")))
        << run.output;
    homes[i] = m[1].str();
    tmps[i] = m[3].str();
    EXPECT_EQ(m[2].str(), homes[i] + "/.config");
    EXPECT_NE(homes[i].rfind(shared, 0), 0u) << homes[i];
    EXPECT_FALSE(std::ifstream(m[2].str() + "/setting").good()) << "left behind in " << homes[i];
    // The process's own temporary folder lies in the one it was given and
    // goes with the process.
    EXPECT_EQ(tmps[i].rfind(given + "/", 0), 0u) << tmps[i];
    EXPECT_FALSE(std::ifstream(tmps[i] + "/scratch").good()) << "left behind in " << tmps[i];
  }
  EXPECT_NE(homes[0], homes[1]);
  EXPECT_NE(tmps[0], tmps[1]);
}

// Fails on purpose, showing its operands: the seeded generator, the test's
// stream and a salted seed. Run only as a child of the tests below.
TEST(SeedReplay, DISABLED_FailsShowingItsOperands) {
  cryptolib::test::SeededRng rng;
  uint8_t bytes[12] = {};
  ASSERT_EQ(rng.GenerateRandom(bytes, sizeof bytes), 0);
  ADD_FAILURE() << "operands " << vytest::ToHexLower(bytes, sizeof bytes) << " " << vytest::NextRandom() << " " << vytest::SeedFor(42) << " end";
}

// Draws from its own stream before the test above runs.
TEST(SeedReplay, DISABLED_DrawsFirst) {
  for (int i = 0; i < 5; ++i) vytest::NextRandom();
}

std::string Operands(const std::string& output) {
  std::smatch m;
  return std::regex_search(output, m, std::regex("operands ([^\\n]*) end")) ? m[1].str() : std::string();
}

TEST(SeedReplay, PrintedSeedReplaysTheFailedTestsOperands) {
  const std::string self = ThisBinary();
  const std::string failing = "SeedReplay.DISABLED_FailsShowingItsOperands";
  const ChildRun first = RunTests(self, failing, "-u VY_TEST_SEED");
  ASSERT_NE(first.status, 0) << first.output;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(first.output, m, std::regex("VY_TEST_SEED=([0-9]+) replays " + failing)))
      << first.output;
  const std::string seed = m[1].str();
  const std::string operands = Operands(first.output);
  ASSERT_FALSE(operands.empty()) << first.output;

  // The printed seed gives the same operands, alone or after another test.
  for (const std::string& filter : {failing, std::string("SeedReplay.DISABLED_*")}) {
    const ChildRun again = RunTests(self, filter, "VY_TEST_SEED=" + seed);
    EXPECT_NE(again.status, 0) << again.output;
    EXPECT_EQ(Operands(again.output), operands) << filter;
    EXPECT_TRUE(Contains(again.output, "VY_TEST_SEED=" + seed + " replays " + failing)) << again.output;
  }
  // Another seed, other operands.
  const ChildRun other = RunTests(self, failing, "VY_TEST_SEED=" + std::to_string(std::stoull(seed) + 1));
  EXPECT_NE(Operands(other.output), operands) << other.output;
  // A seed that is not a number is refused before any test runs.
  const ChildRun bad = RunTests(self, failing, "VY_TEST_SEED=12x");
  EXPECT_EQ(bad.status, 2) << bad.output;
  EXPECT_TRUE(Contains(bad.output, "VY_TEST_SEED must be a number")) << bad.output;
}

// A vector file that cannot be read fails the test reading it, naming the
// file, instead of giving it no cases to check.
TEST(VectorFile, MissingFileFailsNamingIt) {
  try {
    const vytest::VectorFile file("no-such-vectors.txt");
    ADD_FAILURE() << "a missing vector file was read with " << file.Names().size() << " blocks";
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(Contains(e.what(), "no-such-vectors.txt")) << e.what();
  }
}

}  // namespace
