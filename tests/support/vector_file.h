// Reader for the standards' vector files: `[NAME]` blocks of `field = value`
// lines, values continued on indented lines, `#` comments.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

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
        field.clear();
        continue;
      }
      if (current.empty()) continue;
      if (line[0] == ' ' && !field.empty()) {
        blocks_[current][field] += Strip(line);
        continue;
      }
      const auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      field = Trim(line.substr(0, eq));
      blocks_[current][field] = Strip(line.substr(eq + 1));
    }
  }

  const Block& operator[](const std::string& name) const {
    auto it = blocks_.find(name);
    if (it == blocks_.end()) throw std::runtime_error("no block " + name);
    return it->second;
  }
  bool Has(const std::string& name) const { return blocks_.count(name) != 0; }
  const std::vector<std::string>& Names() const { return order_; }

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
  std::map<std::string, Block> blocks_;
  std::vector<std::string> order_;
};

// The value of a hex digit; -1 for any other character.
inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes of a hex string; vector files hold tens of thousands of values, so
// two digits are read directly, and only a pair of other characters takes
// stoul's rules (and its exception for a pair that is no number).
inline std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
    if (high >= 0 && low >= 0) out.push_back(uint8_t(high << 4 | low));
    else out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// One hex digit per cell (S-box rows).
inline std::vector<uint8_t> Nibbles(const std::string& hex) {
  std::vector<uint8_t> out;
  for (char c : hex) out.push_back(uint8_t(std::stoul(std::string(1, c), nullptr, 16)));
  return out;
}

inline std::string ToHex(const uint8_t* p, size_t n) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  s.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}
inline std::string ToHex(const std::vector<uint8_t>& v) { return ToHex(v.data(), v.size()); }

}  // namespace vytest
