// Private keys loaded from `openssl genpkey` keys and their raw results, for
// the tests of the private operation by CRT.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cryptolib/common/status.h"
#include "tests/cryptolib/rsa/rsa_oracle.h"
#include "tests/cryptolib/rsa/rsa_test_util.h"

namespace cryptolib::test {

// A big-endian block below n from the test's seeded stream.
inline Bytes BlockBelow(size_t bytes, SeededRng& rng) {
  Bytes block(bytes);
  EXPECT_EQ(rng.GenerateRandom(block.data(), static_cast<uint32_t>(bytes)), kOk);
  block[0] &= 0x3F;
  return block;
}

inline PrivateKeyPtr Loaded(int bits, uint32_t mode, const Bytes& blob, uint32_t format, SeededRng& rng) {
  PrivateKeyPtr key = MakeKey(&rng, bits, mode);
  EXPECT_EQ(key->SetPrivateKey(blob.data(), static_cast<uint32_t>(blob.size()), 0, format), kOk);
  return key;
}

// The key's result for a big-endian block, big-endian; empty with the
// status when none is released.
inline Bytes Raw(IEPrivateKey& key, const Bytes& blockBe, int32_t* status) {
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

}  // namespace cryptolib::test
