// Reader for the standards' vector files: `[NAME]` blocks of `field = value`
// lines, values continued on indented lines, `#` comments. A file that
// cannot be read throws, naming it, so that a test with a missing vector
// file fails instead of passing with no cases.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/hex.h"

namespace vytest {

using Block = std::map<std::string, std::string>;

class VectorFile {
 public:
  explicit VectorFile(const std::string& name) {
    std::ifstream in(std::string(VY_STANDARDS_DIR) + "/" + name);
    if (!in) throw std::runtime_error("cannot open " + name);
    std::string line, current, field;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) {
        current.clear();
        field.clear();
        continue;
      }
      if (line[0] == '#') continue;
      if (line[0] == '[') {
        current = line.substr(1, line.find(']') - 1);
        order_.push_back(current);
        blocks_[current];
        texts_[current];
        field.clear();
        continue;
      }
      if (current.empty()) continue;
      if (line[0] == ' ' && !field.empty()) {
        blocks_[current][field] += Strip(line);
        texts_[current][field] += " " + Trim(line);
        continue;
      }
      const auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      field = Trim(line.substr(0, eq));
      blocks_[current][field] = Strip(line.substr(eq + 1));
      texts_[current][field] = Trim(line.substr(eq + 1));
    }
  }

  const Block& operator[](const std::string& name) const {
    auto it = blocks_.find(name);
    if (it == blocks_.end()) throw std::runtime_error("no block " + name);
    return it->second;
  }
  bool Has(const std::string& name) const { return blocks_.count(name) != 0; }
  const std::vector<std::string>& Names() const { return order_; }
  const std::map<std::string, Block>& Blocks() const { return blocks_; }
  // The blocks with their values as written, spaces kept (lists of words,
  // ASCII text).
  const std::map<std::string, Block>& Texts() const { return texts_; }

  static std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
  }
  // Values joined across lines lose their spaces.
  static std::string Strip(const std::string& s) {
    std::string out;
    for (char c : s)
      if (c != ' ' && c != '\t') out += c;
    return out;
  }

 private:
  std::map<std::string, Block> blocks_, texts_;
  std::vector<std::string> order_;
};

}  // namespace vytest
