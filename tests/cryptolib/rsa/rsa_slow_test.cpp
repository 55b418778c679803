// The sizes above 4096 bits: raw RSA against the oracles, the prime test
// against OpenSSL and key generation. Labelled "slow"; CI leaves them out.
#include <gtest/gtest.h>

#include "tests/cryptolib/rsa/keygen_suite.h"
#include "tests/cryptolib/rsa/prime_suite.h"
#include "tests/cryptolib/rsa/rsa_raw_suite.h"

namespace cryptolib::test {
namespace {

class RawRsaSlow : public ::testing::TestWithParam<int> {};

TEST_P(RawRsaSlow, MatchesPkeyutlAndPow) { CheckRawRsaAgainstOracles(GetParam()); }

INSTANTIATE_TEST_SUITE_P(SlowSizes, RawRsaSlow, ::testing::ValuesIn(kSlowSizes));

TEST(ProbablePrimeSlow, AgreesWithOpenssl3584To8192) {
  CheckPrimeTestAllBackEnds<3584>({"ffdhe3072"});
  CheckPrimeTestAllBackEnds<3840>();
  CheckPrimeTestAllBackEnds<4096>({"modp_4096"});
  CheckPrimeTestAllBackEnds<7680>({"modp_6144", "ffdhe6144"});
  CheckPrimeTestAllBackEnds<8192>({"modp_8192", "ffdhe8192"});
}

class KeyGenerationSlow : public ::testing::TestWithParam<int> {};

TEST_P(KeyGenerationSlow, EveryMode) { CheckKeyGenerationAllModes(GetParam()); }

INSTANTIATE_TEST_SUITE_P(LargeSizes, KeyGenerationSlow,
                         ::testing::Values(3072, 4096, 7168, 7680, 8192, 15360, 16384));

}  // namespace
}  // namespace cryptolib::test
