// Helpers of the XML tests: temporary folders, files and xmllint.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/file_contents.h"

namespace xmltest {

inline std::string makeTempDir() {
  std::string tmpl = testing::TempDir() + "/vyxml-XXXXXX";
  char* d = mkdtemp(tmpl.data());
  return d ? std::string(d) : std::string();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

// xmllint --noout as the oracle for well-formedness; true when it accepts.
inline bool xmllintAccepts(const std::string& path) {
  std::string cmd = "xmllint --noout '" + path + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

}  // namespace xmltest
