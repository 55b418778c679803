// Parameter of the suites that run a hardware fast path beside the portable
// code in one process: each test runs once per path, and the hardware run
// skips, saying why, where that path is not in use.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "cryptolib/common/cpu_features.h"

namespace vytest {

enum class CodePath { kPortable, kHardware };

inline const char* CodePathText(CodePath path) { return path == CodePath::kHardware ? "Hardware" : "Portable"; }
inline std::string CodePathName(const testing::TestParamInfo<CodePath>& info) { return CodePathText(info.param); }
inline void PrintTo(CodePath path, std::ostream* os) { *os << CodePathText(path); }

inline const auto kBothCodePaths = testing::Values(CodePath::kPortable, CodePath::kHardware);

// The fixture of such a suite; `inUse` tells whether the hardware path runs.
template <bool (*InUse)()>
class CodePathTest : public testing::TestWithParam<CodePath> {
 protected:
  void SetUp() override {
    if (GetParam() == CodePath::kHardware && !InUse()) {
      GTEST_SKIP() << (cryptolib::PortableCryptoForced() ? "portable code forced by VY_PORTABLE_CRYPTO"
                                                         : "the processor lacks the instructions of this path");
    }
  }
  bool Hardware() const { return GetParam() == CodePath::kHardware; }
  CodePath Other() const { return Hardware() ? CodePath::kPortable : CodePath::kHardware; }
};

}  // namespace vytest
