// The private operation by CRT on each code path: this binary runs once on
// the kernels the processor offers (on a processor with AVX-512 IFMA, the
// 52-bit power for the halves of 2048-, 3072- and 4096-bit keys) and once
// more under VY_PORTABLE_CRYPTO=1. Each run compares raw private results
// with `openssl pkeyutl` on keys made by `openssl genpkey`, for the inputs
// 0, 1, n - 1 and random ones, and checks that a key with a wrong CRT
// exponent releases nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cryptolib/common/status.h"
#include "tests/cryptolib/rsa/rsa_crt_util.h"

namespace cryptolib::test {
namespace {

constexpr int kSizes[] = {2048, 3072, 4096};

TEST(RSACrtPaths, PrivateOperationEqualsOpenssl) {
  SeededRng rng;
  for (int bits : kSizes) {
    SCOPED_TRACE(bits);
    const size_t bytes = bits / 8;
    const OracleKey& key = GenpkeyKey(bits);
    PrivateKeyPtr crt = Loaded(bits, 0, FullKeyBlob(key), 1, rng);
    const Bytes nLe = BnToLe(key["n"], bytes);
    Bytes nMinus1(nLe.rbegin(), nLe.rend());
    nMinus1.back() -= 1;  // n is odd
    Bytes one(bytes, 0);
    one.back() = 1;
    for (const Bytes& block : {Bytes(bytes, 0), one, nMinus1, BlockBelow(bytes, rng), BlockBelow(bytes, rng)}) {
      int32_t status = kOk;
      const Bytes ours = Raw(*crt, block, &status);
      ASSERT_EQ(status, kOk);
      EXPECT_EQ(ours, PkeyutlRaw(key, block, true));
    }
  }
}

// dP with one bit changed makes the half modulo p wrong, as a fault in it
// would: the fault check withholds the result.
TEST(RSACrtPaths, WrongHalfReleasesNothing) {
  SeededRng rng;
  for (int bits : kSizes) {
    SCOPED_TRACE(bits);
    const size_t bytes = bits / 8;
    Bytes blob = FullKeyBlob(GenpkeyKey(bits));
    blob[4 * bytes + 4 + 7] ^= 0x10;  // dP, the fifth field
    PrivateKeyPtr faulty = Loaded(bits, 0, blob, 1, rng);
    int32_t status = kOk;
    EXPECT_TRUE(Raw(*faulty, BlockBelow(bytes, rng), &status).empty());
    EXPECT_EQ(status, kResultNotAvailable);
  }
}

}  // namespace
}  // namespace cryptolib::test
