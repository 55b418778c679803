// The engine's logger: one line per message on standard error,
//   "[file:line][E][year-month-day hour:minute:second] text\n"
// with the UTC time of the message, at most 20000 bytes per line.
#pragma once

#include <sstream>
#include <string>

namespace velmar {

enum class LogLevel { kTrace, kDebug, kInfo, kWarning, kError, kFatal };

inline constexpr size_t kLogLineLimit = 20000;

class CustomLogMessage {
 public:
  CustomLogMessage(const char* sourcePath, int line, LogLevel level = LogLevel::kError);
  ~CustomLogMessage();
  CustomLogMessage(const CustomLogMessage&) = delete;
  CustomLogMessage& operator=(const CustomLogMessage&) = delete;

  std::ostream& stream() { return text_; }
  // The finished line as it is written.
  std::string Line() const;

 private:
  std::ostringstream text_;
};

// Part of the source path after its last '/', else after its last '\', else
// the whole path.
const char* SourceFileName(const char* path);
char LevelLetter(LogLevel level);

}  // namespace velmar

#define VELMAR_LOG() ::velmar::CustomLogMessage(__FILE__, __LINE__).stream()
