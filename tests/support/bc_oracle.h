// Runs the Bouncy Castle helper (tests/support/java/BcOracle.java) on a batch
// of requests: one Java start per batch, hex in and hex out. Check
// VY_NEED_ORACLE(Oracle::kBouncyCastle) before calling.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/hex.h"

namespace vytest {

// The files the helper needs: the jar Debian installs and the class CMake compiles.
inline bool BouncyCastleHelperPresent() {
  return access(VY_BC_JAR, R_OK) == 0 && access(VY_BC_CLASS_DIR "/BcOracle.class", R_OK) == 0;
}

// One request: operation, direction, block size in bits and three byte fields.
struct BcRequest {
  std::string op;
  bool encrypt = true;
  uint32_t blockBits = 128;
  std::vector<uint8_t> key, iv, data;
};

// A byte field of a request line: its hex, "-" for no bytes.
inline std::string BcField(const std::vector<uint8_t>& bytes) { return bytes.empty() ? "-" : ToHex(bytes); }

// The answers to request lines, in order: the answer's text (an output in
// hex, "" for empty output), or "error <class>" when Bouncy Castle refused.
// Empty when the run failed.
inline std::vector<std::string> RunBouncyCastleLines(const std::vector<std::string>& lines) {
  char dir[] = "/tmp/vy-bc-XXXXXX";
  if (mkdtemp(dir) == nullptr) return {};
  const std::string in = std::string(dir) + "/requests", out = std::string(dir) + "/answers";
  {
    std::ofstream file(in);
    for (const auto& line : lines) file << line << '\n';
  }
  // Every batch is a short run: with the first-tier compiler alone the JVM
  // spends about half the processor time, none of it on optimised code the
  // run would end before using.
  const std::string command = std::string("java -XX:TieredStopAtLevel=1 -cp '" VY_BC_JAR ":" VY_BC_CLASS_DIR
                                          "' BcOracle < '") +
                              in + "' > '" + out + "'";
  std::vector<std::string> answers;
  if (std::system(command.c_str()) == 0) {
    std::ifstream file(out);
    std::string line;
    while (std::getline(file, line)) answers.push_back(line == "-" ? std::string() : line);
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  rmdir(dir);
  if (answers.size() != lines.size()) answers.clear();
  return answers;
}

// The answers in request order: the output bytes' hex ("" for empty output),
// or "error <class>" when Bouncy Castle refused. Empty when the run failed.
inline std::vector<std::string> RunBouncyCastle(const std::vector<BcRequest>& requests) {
  std::vector<std::string> lines;
  for (const auto& r : requests)
    lines.push_back(r.op + ' ' + (r.encrypt ? "enc" : "dec") + ' ' + std::to_string(r.blockBits) + ' ' +
                    BcField(r.key) + ' ' + BcField(r.iv) + ' ' + BcField(r.data));
  return RunBouncyCastleLines(lines);
}

}  // namespace vytest
