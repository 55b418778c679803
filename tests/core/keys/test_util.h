// Small helpers of the key tests: the published curve table, hex, DER and
// the openssl command line as an oracle.
#pragma once

#include <openssl/bn.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace keytest {

using Section = std::map<std::string, std::string>;

// Sections of an INI-like standards file: "[NAME]" then "key = value" lines.
inline std::map<std::string, Section> readSections(const std::string& path) {
  std::map<std::string, Section> out;
  std::ifstream in(path);
  std::string line, current;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      current = line.substr(1, line.find(']') - 1);
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string::npos || current.empty()) continue;
    auto trim = [](std::string s) {
      while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
      while (!s.empty() && s.front() == ' ') s.erase(s.begin());
      return s;
    };
    out[current][trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
  }
  return out;
}

// Big-endian bytes of a hex number, `len` bytes long (0: minimal).
inline std::vector<unsigned char> hexBytes(const std::string& hex, int len = 0) {
  BIGNUM* bn = nullptr;
  BN_hex2bn(&bn, hex.c_str());
  const int n = len > 0 ? len : BN_num_bytes(bn);
  std::vector<unsigned char> out(n);
  BN_bn2binpad(bn, out.data(), n);
  BN_free(bn);
  return out;
}

inline std::string toHex(const unsigned char* p, size_t n) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}
inline std::string toHex(const std::vector<unsigned char>& v) { return toHex(v.data(), v.size()); }

// Output of a shell command (stdout and stderr), with its exit status.
inline std::string run(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (p == nullptr) return out;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  const int rc = pclose(p);
  if (status != nullptr) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

inline void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<unsigned char> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace keytest
