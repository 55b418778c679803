// The first run of this suite is the fast run: on a processor without the
// carry-less multiply it would only repeat the portable run, so every test
// is reported skipped instead. The second run forces the portable kernels
// (VY_PORTABLE_CRYPTO=1) and always runs.
#include <gtest/gtest.h>

#include "cryptolib/common/cpu_features.h"

namespace {

class FastPathEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    using cryptolib::CpuFeature;
    if (!cryptolib::PortableCryptoForced() && !cryptolib::CpuHas(CpuFeature::kPclmul))
      GTEST_SKIP() << "no PCLMULQDQ on this processor: the carry-less multiply path is not tested";
  }
};

const auto* const kFastPath = ::testing::AddGlobalTestEnvironment(new FastPathEnvironment);

}  // namespace
