// The engine's log line: prefix, UTC time, level letter, length cap.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>

#include "engine/common/engine_log.h"
#include "tests/engine/engine_loading.h"

namespace {

using velmar::CustomLogMessage;
using velmar::LogLevel;

// The regex must match the whole line, so text outside the pattern or a missing final line feed
// fails the test. The timestamp is parsed back into a time_t and must fall between two clock
// readings taken around the message.
TEST(EngineLog, LineForm) {
  const std::time_t before = std::time(nullptr);
  std::string line;
  {
    CustomLogMessage message("/src/engine/engine_rand.cpp", 42);
    message.stream() << "GenerateRandom failed ret-> " << -16;
    line = message.Line();
  }
  const std::time_t after = std::time(nullptr);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(line, m,
                               std::regex(R"(\[engine_rand\.cpp:42\]\[E\]\[(\d+)-(\d+)-(\d+) (\d+):(\d+):(\d+)\] )"
                                          R"(GenerateRandom failed ret-> -16\n)")))
      << line;
  std::tm stamp{};
  // struct tm counts years from 1900 and months from 0, so a logged 2024-3 becomes 124 and 2.
  stamp.tm_year = std::stoi(m[1]) - 1900;
  stamp.tm_mon = std::stoi(m[2]) - 1;
  stamp.tm_mday = std::stoi(m[3]);
  stamp.tm_hour = std::stoi(m[4]);
  stamp.tm_min = std::stoi(m[5]);
  stamp.tm_sec = std::stoi(m[6]);
  // timegm reads the fields as UTC, where mktime would apply the local zone and shift the result
  // out of the window.
  const std::time_t logged = timegm(&stamp);
  EXPECT_GE(logged, before);
  EXPECT_LE(logged, after);
  // No leading zeros.
  for (int i = 2; i <= 6; ++i) EXPECT_TRUE(m[i].str() == "0" || m[i].str()[0] != '0') << m[i];
}

// A length of 0 marks a text below the cap, whose expected size is computed from the prefix
// instead.
TEST(EngineLog, LimitsAndLineFeeds) {
  const struct {
    std::string text;
    size_t length;
  } cases[] = {
      {std::string(25000, 'x'), 20000},
      {std::string(25000, 'x') + "\n", 20000},
      {"ends with a line feed\n", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    CustomLogMessage message("f.cpp", 1);
    // With nothing streamed, the line is the prefix plus one added line feed, hence the minus 1.
    const size_t prefix = message.Line().size() - 1;
    message.stream() << c.text;
    const std::string line = message.Line();
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line feed";
    // The 20000 cap counts prefix and line feed too. Below it, the 22-character text keeps its own
    // line feed and gives prefix + 22, while the empty text gives prefix + 1.
    EXPECT_EQ(line.size(), c.length != 0 ? c.length : prefix + std::max<size_t>(c.text.size(), 1)) << c.text.size();
  }
}

TEST(EngineLog, SourceNamesAndLevels) {
  const struct {
    const char *path, *name;
  } paths[] = {{"a/b/c.cpp", "c.cpp"}, {"a\\b.cpp", "b.cpp"}, {"x.cpp", "x.cpp"}, {"a\\b/c.cpp", "c.cpp"}};
  // Either slash separates, and the last one of both kinds decides.
  for (const auto& p : paths) EXPECT_STREQ(velmar::SourceFileName(p.path), p.name);
  const struct {
    LogLevel level;
    char letter;
  } levels[] = {{LogLevel::kTrace, 'T'}, {LogLevel::kDebug, 'D'},  {LogLevel::kInfo, 'I'},
                {LogLevel::kWarning, 'W'}, {LogLevel::kError, 'E'}, {LogLevel::kFatal, 'F'},
                {static_cast<LogLevel>(99), 'O'}};
  // A value outside the enumeration, here 99, gets the letter O.
  for (const auto& l : levels) EXPECT_EQ(velmar::LevelLetter(l.level), l.letter);
}

// The line reaches standard error in one piece when the message ends.
TEST(EngineLog, WrittenToStandardError) {
  enginetest::StderrCapture capture;
  { VELMAR_LOG() << "bind failed"; }
  const std::string written = capture.Stop();
  EXPECT_NE(written.find("[engine_log_test.cpp:"), std::string::npos) << written;
  EXPECT_NE(written.find("][E]["), std::string::npos);
  // The last 12 characters are the 11 of the text and the line feed, so nothing may follow them.
  EXPECT_EQ(written.substr(written.size() - 12), "bind failed\n");
}

}  // namespace
