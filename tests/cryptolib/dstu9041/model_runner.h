// Runs the independent Python model of the curve formulas
// (edwards_model.py) over claims "p a d op operands -> results" and returns
// what it found wrong: empty when every claim holds. Check
// VY_NEED_ORACLE(Oracle::kPython3) first.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cryptolib/dstu9041/ed_set.h"

namespace cryptolib::test {

// Claims of any sets, checked by one run of the model (python3 starts slowly).
class ModelClaims {
 public:
  void Add(const IEdSet& set, const std::string& op, const std::vector<std::string>& in,
           const std::vector<std::string>& out) {
    std::ostringstream head;
    head << set.P() << " 2 " << std::hex << set.D() << ' ';
    std::string line = head.str() + op;
    for (const auto& v : in) line += ' ' + v;
    line += " ->";
    for (const auto& v : out) line += ' ' + v;
    lines_.push_back(line);
  }
  size_t Count() const { return lines_.size(); }
  // The model's complaints, or a note that it could not run.
  std::string Check() const {
    char path[] = "/tmp/vy-edwards-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "no temporary file";
    {
      std::ofstream file(path);
      for (const auto& line : lines_) file << line << '\n';
    }
    const std::string command = std::string("python3 '" VY_SOURCE_DIR "/tests/cryptolib/dstu9041/edwards_model.py' < ") + path;
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "python3 did not start";
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = pclose(pipe);
    std::remove(path);
    if (status != 0) return "the model failed: " + out;
    return out;
  }

 private:
  std::vector<std::string> lines_;
};

}  // namespace cryptolib::test
