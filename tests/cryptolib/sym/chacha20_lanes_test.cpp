// ChaCha20 and ChaCha20-Poly1305 across the sizes where the vector paths
// change: groups of sixteen blocks (AVX-512), eight (AVX2) and four (SSE2)
// and the one-block code for the rest; Poly1305 in steps of eight blocks
// from sixteen on. Every block count 0-50 with tails at the block limits,
// against OpenSSL's ChaCha20 and ChaCha20-Poly1305. (The suite runs again
// under VY_PORTABLE_CRYPTO=1, where the portable code takes all of it.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aead_test_util.h"

namespace {

using namespace symtest;

const uint32_t kLanesStream = Code(1, cryptolib::symcode::kModeChaCha20, cryptolib::symcode::kChaCha20);
const uint32_t kLanesAead = Code(1, cryptolib::symcode::kModeChaCha20Poly1305, cryptolib::symcode::kChaCha20);

TEST(ChaCha20Lanes, StreamMatchesOpensslAtEveryBlockCountUpTo50) {
  for (uint32_t blocks = 0; blocks <= 50; ++blocks) {
    for (uint32_t tail : {0u, 1u, 63u}) {
      const size_t length = 64 * size_t(blocks) + tail;
      const Bytes key = RandomBytes(32), nonce = RandomBytes(12), msg = RandomBytes(length);
      Bytes iv = {0, 0, 0, 0};
      iv.insert(iv.end(), nonce.begin(), nonce.end());
      const Bytes expected = Openssl("ChaCha20", key, iv, msg, true);
      ASSERT_EQ(ToHex(Crypt(kLanesStream, key, nonce, msg, true)), ToHex(expected)) << length;
      ASSERT_EQ(ToHex(Crypt(kLanesStream, key, nonce, expected, false, true)), ToHex(msg)) << length;
    }
  }
}

// Sealed and opened in one Final and with whole blocks first through
// ProcessBlocks in calls that start the groups at odd places.
TEST(ChaCha20Lanes, AeadMatchesOpensslAtEveryBlockCountUpTo50) {
  const std::vector<std::vector<uint32_t>> splits = {{}, {1, 15, 16, 17}, {7, 33}};
  for (uint32_t blocks = 0; blocks <= 50; ++blocks) {
    for (uint32_t tail : {0u, 17u}) {
      const Bytes key = RandomBytes(32), nonce = RandomBytes(12), aad = RandomBytes(blocks % 3 == 0 ? 0 : 13);
      const Bytes msg = RandomBytes(64 * size_t(blocks) + tail);
      for (const auto& split : splits) {
        const std::string where = "blocks=" + std::to_string(blocks) + " tail=" + std::to_string(tail) +
                                  " first call " + std::to_string(split.empty() ? 0 : split[0]);
        ASSERT_NO_FATAL_FAILURE(
            CheckAgainstOpensslAead("ChaCha20-Poly1305", kLanesAead, 0, 0, false, key, nonce, aad, msg, split, where));
      }
    }
  }
}

}  // namespace
