#pragma once
// What readelf (binutils) shows of our binaries: the version note and the
// libraries a binary needs.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vytest {

// The whole output of readelf with the options on the file.
inline std::string ReadelfOutput(const std::string& options, const std::string& file) {
  std::string out;
  FILE* p = popen(("readelf " + options + " '" + file + "' 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// The version note as readelf shows it: the four 16-bit parts of the
// "description data" bytes of the note owned by "Velmar"; empty when none.
inline std::vector<unsigned> ReadelfVersion(const std::string& file) {
  const std::string out = ReadelfOutput("-n", file);
  size_t owner = out.find("\n  Velmar ");
  if (owner == std::string::npos) return {};
  size_t data = out.find("description data:", owner);
  if (data == std::string::npos) return {};
  std::vector<unsigned> bytes;
  const char* q = out.c_str() + data + strlen("description data:");
  unsigned v;
  int used;
  while (sscanf(q, " %2x%n", &v, &used) == 1 && bytes.size() < 8) {
    bytes.push_back(v);
    q += used;
  }
  if (bytes.size() != 8) return {};
  return {bytes[0] | bytes[1] << 8, bytes[2] | bytes[3] << 8, bytes[4] | bytes[5] << 8, bytes[6] | bytes[7] << 8};
}

}  // namespace vytest
