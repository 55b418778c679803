#pragma once
// A scratch folder of this test process: made once under the system's
// temporary folder with a unique name, so that test programs running side
// by side (or two builds testing at once) never share or delete each
// other's files. The answer ends with '/'.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace vytest {

inline const std::string& ProcessTempDir() {
  static const std::string dir = [] {
    std::string tmpl = ::testing::TempDir() + "vy-test-XXXXXX";
    const char* made = mkdtemp(tmpl.data());
    return made ? std::string(made) + "/" : ::testing::TempDir();
  }();
  return dir;
}

}  // namespace vytest
