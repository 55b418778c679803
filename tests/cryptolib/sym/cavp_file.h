// Reader for NIST CAVP response files (.rsp): records start at "Count = n"
// (or "COUNT = n") and
// end at a blank line; the fields set outside records ("[Keylen = 128]",
// "[Alen = 0, Plen = 0]", "Key = ..." before a group) carry into every
// following record. A bare word such as "FAIL" is kept as a field with an
// empty value.
#pragma once

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace symtest {

using CavpRecord = std::map<std::string, std::string>;

inline std::vector<CavpRecord> ReadCavp(const std::string& path) {
  auto trim = [](std::string s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return std::string();
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
  };
  std::vector<CavpRecord> records;
  CavpRecord context, current;
  bool inRecord = false;
  auto put = [&](CavpRecord& into, const std::string& item) {
    const auto eq = item.find('=');
    if (eq == std::string::npos) into[trim(item)] = "";
    else into[trim(item.substr(0, eq))] = trim(item.substr(eq + 1));
  };
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty()) {
      if (inRecord) records.push_back(current);
      inRecord = false;
      continue;
    }
    if (line[0] == '#') continue;
    if (line[0] == '[') {
      std::string inside = line.substr(1, line.find(']') - 1);
      size_t start = 0;
      while (start <= inside.size()) {
        const size_t comma = std::min(inside.find(',', start), inside.size());
        put(context, inside.substr(start, comma - start));
        start = comma + 1;
      }
      continue;
    }
    if (line.rfind("Count", 0) == 0 || line.rfind("COUNT", 0) == 0) {
      if (inRecord) records.push_back(current);
      current = context;
      inRecord = true;
    }
    put(inRecord ? current : context, line);
  }
  if (inRecord) records.push_back(current);
  return records;
}

}  // namespace symtest
