// Log lines a test catches through the runtime's log hook, each as the code
// in eight hexadecimal digits, a blank and the text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vytest {

inline std::vector<std::string>& caughtLogLines() {
  static std::vector<std::string> lines;
  return lines;
}

// A log hook that keeps every line in caughtLogLines().
inline int catchLogLine(uint32_t code, const char* text) {
  char head[16];
  std::snprintf(head, sizeof head, "%08X ", code);
  caughtLogLines().push_back(head + std::string(text != nullptr ? text : ""));
  return 0;
}

}  // namespace vytest
