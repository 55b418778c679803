// The private operation by CRT against the full-d operation and against
// `openssl pkeyutl` on keys made by `openssl genpkey`, and the fault check:
// a key whose CRT half is wrong (the effect of a fault in that
// half-exponentiation) releases nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cryptolib/common/status.h"
#include "tests/cryptolib/rsa/rsa_oracle.h"
#include "tests/cryptolib/rsa/rsa_test_util.h"

namespace cryptolib::test {
namespace {

// A big-endian block below n from the test's seeded stream.
Bytes BlockBelow(size_t bytes, SeededRng& rng) {
  Bytes block(bytes);
  EXPECT_EQ(rng.GenerateRandom(block.data(), static_cast<uint32_t>(bytes)), kOk);
  block[0] &= 0x3F;
  return block;
}

PrivateKeyPtr Loaded(int bits, uint32_t mode, const Bytes& blob, uint32_t format, SeededRng& rng) {
  PrivateKeyPtr key = MakeKey(&rng, bits, mode);
  EXPECT_EQ(key->SetPrivateKey(blob.data(), static_cast<uint32_t>(blob.size()), 0, format), kOk);
  return key;
}

// The key's result for a big-endian block, big-endian; empty with the
// status when none is released.
Bytes Raw(IEPrivateKey& key, const Bytes& blockBe, int32_t* status) {
  const Bytes in(blockBe.rbegin(), blockBe.rend());
  Bytes out(blockBe.size(), 0xA5);
  uint32_t length = static_cast<uint32_t>(out.size());
  *status = key.Decrypt(in.data(), static_cast<uint32_t>(in.size()), out.data(), &length);
  if (*status != kOk) {
    EXPECT_EQ(out, Bytes(blockBe.size(), 0xA5)) << "nothing written";
    return {};
  }
  return Bytes(out.rbegin(), out.rend());
}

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
        if (mode == 0 && i == 0) EXPECT_EQ(viaCrt, PkeyutlRaw(key, block, true));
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
