// Reads the blocks of a file under tests/data/standards: "[NAME]" starts a
// block, "field = value" lines fill it, indented lines continue a value.
#pragma once

#include <cctype>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace vytest {

using StandardsBlock = std::map<std::string, std::string>;

inline std::map<std::string, StandardsBlock> readStandardsFile(const std::string& fileName) {
  std::map<std::string, StandardsBlock> blocks;
  std::ifstream in(std::string(VY_STANDARDS_DIR) + "/" + fileName);
  std::string line, block, field;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') {
      if (line.empty()) field.clear();
      continue;
    }
    if (line[0] == '[') {
      block = line.substr(1, line.find(']') - 1);
      field.clear();
      continue;
    }
    if (line[0] == ' ' && !field.empty()) {
      for (char c : line)
        if (c != ' ') blocks[block][field] += c;
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    field = line.substr(0, eq);
    while (!field.empty() && field.back() == ' ') field.pop_back();
    std::string value = line.substr(eq + 1);
    std::string packed;
    for (char c : value)
      if (c != ' ') packed += c;
    blocks[block][field] = (field == "message_ascii") ? value.substr(value.find_first_not_of(' ')) : packed;
  }
  return blocks;
}

inline std::vector<uint8_t> hexBytes(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// An unpacked S-box from a "rows" value: one hex digit per entry.
inline std::vector<uint8_t> sboxRows(const std::string& rows) {
  std::vector<uint8_t> out;
  for (char c : rows) out.push_back(static_cast<uint8_t>(std::stoul(std::string(1, c), nullptr, 16)));
  return out;
}

}  // namespace vytest
