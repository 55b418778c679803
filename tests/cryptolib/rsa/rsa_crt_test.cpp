// The private operation by CRT against the full-d operation and against
// `openssl pkeyutl` on keys made by `openssl genpkey`, and the fault check:
// a key whose CRT half is wrong (the effect of a fault in that
// half-exponentiation) releases nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cryptolib/common/status.h"
#include "tests/cryptolib/rsa/rsa_crt_util.h"

namespace cryptolib::test {
namespace {

TEST(RSACrt, EqualsFullExponentAndOpenssl) {
  SeededRng rng;
  for (int bits : {1024, 2048, 3072}) {
    SCOPED_TRACE(bits);
    const OracleKey& key = GenpkeyKey(bits);
    for (uint32_t mode : {0u, 2u, 3u}) {
      PrivateKeyPtr crt = Loaded(bits, mode, FullKeyBlob(key), 1, rng);
      PrivateKeyPtr full = Loaded(bits, mode, PairKeyBlob(key), 0, rng);
      for (int i = 0; i < 2; ++i) {
        const Bytes block = BlockBelow(bits / 8, rng);
        int32_t status = kOk;
        const Bytes viaCrt = Raw(*crt, block, &status);
        ASSERT_EQ(status, kOk);
        EXPECT_EQ(viaCrt, Raw(*full, block, &status));
        if (mode == 0 && i == 0) {
          EXPECT_EQ(viaCrt, PkeyutlRaw(key, block, true));
        }
      }
    }
  }
}

// p, q, dP, dQ, qInv at their offsets in the full form; one bit of dP, dQ or
// qInv changed makes one half (or the joining) wrong, as a fault in it would.
TEST(RSACrt, WrongHalfIsCaughtAndNothingReleased) {
  SeededRng rng;
  const int bits = 2048;
  const size_t L = bits / 8;
  const OracleKey& key = GenpkeyKey(bits);
  const Bytes block = BlockBelow(L, rng);
  for (size_t field : {4u, 5u, 6u}) {  // dP, dQ, qInv
    SCOPED_TRACE(field);
    Bytes blob = FullKeyBlob(key);
    blob[field * L + 4] ^= 0x02;
    PrivateKeyPtr faulty = Loaded(bits, 0, blob, 1, rng);
    int32_t status = kOk;
    EXPECT_TRUE(Raw(*faulty, block, &status).empty());
    EXPECT_EQ(status, kResultNotAvailable);
  }
}

}  // namespace
}  // namespace cryptolib::test
