#include "engine/common/engine_log.h"

#include <unistd.h>

#include <cstring>
#include <ctime>

namespace velmar {

const char* SourceFileName(const char* path) {
  if (path == nullptr) return "";
  if (const char* slash = std::strrchr(path, '/')) return slash + 1;
  if (const char* backslash = std::strrchr(path, '\\')) return backslash + 1;
  return path;
}

char LevelLetter(LogLevel level) {
  switch (level) {
    case LogLevel::kTrace: return 'T';
    case LogLevel::kDebug: return 'D';
    case LogLevel::kInfo: return 'I';
    case LogLevel::kWarning: return 'W';
    case LogLevel::kError: return 'E';
    case LogLevel::kFatal: return 'F';
  }
  return 'O';
}

CustomLogMessage::CustomLogMessage(const char* sourcePath, int line, LogLevel level) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  text_ << '[' << SourceFileName(sourcePath) << ':' << line << "][" << LevelLetter(level) << "]["
        << utc.tm_year + 1900 << '-' << utc.tm_mon + 1 << '-' << utc.tm_mday << ' ' << utc.tm_hour << ':'
        << utc.tm_min << ':' << utc.tm_sec << "] ";
}

std::string CustomLogMessage::Line() const {
  std::string line = text_.str();
  // A full line gives up its last byte to the line feed.
  if (line.size() >= kLogLineLimit) line.resize(kLogLineLimit - 1);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  return line;
}

// One write per line, so lines of several threads never interleave.
CustomLogMessage::~CustomLogMessage() {
  try {
    const std::string line = Line();
    ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
  } catch (...) {
    // Logging must never throw out of a crypto-library callback.
  }
}

}  // namespace velmar
