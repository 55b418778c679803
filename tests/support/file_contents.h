// The whole content of a file, as text or as bytes, for the tests that
// compare what a program wrote or read a fixture whole.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vytest {

// The content of the file at `path` in `text`; false, with `text` empty,
// when the file cannot be opened.
inline bool ReadFileText(const std::string& path, std::string& text) {
  text.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Empty when the file cannot be opened.
inline std::string FileText(const std::string& path) {
  std::string text;
  ReadFileText(path, text);
  return text;
}

inline std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vytest
