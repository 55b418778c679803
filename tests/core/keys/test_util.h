// Small helpers of the key tests: hex numbers, DER and the openssl command
// line as an oracle.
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

}  // namespace keytest
