/*
 * Runs the shared raw RSA comparison against the openssl command and Python once for each size in
 * kCiSizes.
 */
#include "tests/cryptolib/rsa/rsa_raw_suite.h"

namespace cryptolib::test {
namespace {

class RawRsa : public ::testing::TestWithParam<int> {};

TEST_P(RawRsa, MatchesPkeyutlAndPow) { CheckRawRsaAgainstOracles(GetParam()); }

INSTANTIATE_TEST_SUITE_P(CiSizes, RawRsa, ::testing::ValuesIn(kCiSizes));

}  // namespace
}  // namespace cryptolib::test
