// ChaCha20 and ChaCha20-Poly1305 across the sizes where the vector paths
// change: groups of sixteen blocks (AVX-512, the rest but a last single
// block in rows of four or a part-stored group), eight (AVX2) and four
// (SSE2) and the one-block code for the rest; Poly1305 in steps of eight blocks
// from sixteen on. Every block count 0-50 with tails at the block limits,
// against OpenSSL's ChaCha20 and ChaCha20-Poly1305. (The suite runs again
// under VY_PORTABLE_CRYPTO=1, where the portable code takes all of it.)
// The AEAD also in place. Then each lane width on its own against the
// one-block code, the short-run code likewise, and long random messages at
// odd addresses against OpenSSL.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "aead_test_util.h"
#include "cryptolib/sym/chacha20/chacha20_core.h"
#include "cryptolib/sym/chacha20/chacha20_lanes.h"
#include "cryptolib/sym/chacha20/chacha20_lanes_avx2.h"
#include "cryptolib/sym/chacha20/poly1305_accumulator.h"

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

// Sealed and opened in place, whole blocks through one ProcessBlocks call:
// where ChaCha20 and Poly1305 run in one pass, sealing hashes each group's
// ciphertext after it overwrote the plaintext, and opening must hash each
// group's ciphertext before its plaintext overwrites it. Block counts round
// the group edges where that pass starts (16 blocks) and ends.
TEST(ChaCha20Lanes, AeadInPlaceMatchesOpenssl) {
  for (uint32_t blocks : {15u, 16u, 17u, 23u, 24u, 25u, 64u, 129u}) {
    const Bytes key = RandomBytes(32), nonce = RandomBytes(12), aad = RandomBytes(13);
    const Bytes msg = RandomBytes(64 * size_t(blocks) + 5);
    Bytes sealed;
    ASSERT_TRUE(OpensslAead("ChaCha20-Poly1305", key, nonce, aad, msg, 16, true, sealed));
    for (bool encrypt : {true, false}) {
      Bytes buffer = encrypt ? msg : sealed;
      buffer.resize(sealed.size());
      auto c = New(kLanesAead);
      ASSERT_TRUE(c);
      ASSERT_EQ(c->SetParam(0, aad.data(), static_cast<uint32_t>(aad.size()), 0), 0);
      ASSERT_EQ(c->SetKey(key.data(), 256, encrypt ? 1 : 0), 0);
      ASSERT_EQ(c->SetIV(nonce.data(), 12), 0);
      ASSERT_EQ(c->ProcessBlocks(buffer.data(), buffer.data(), blocks), 0);
      uint8_t* rest = buffer.data() + 64 * size_t(blocks);
      uint32_t written = 0;
      ASSERT_EQ(c->Final(rest, &written, rest, 5, 8, 0), 0) << blocks << " blocks, encrypt " << encrypt;
      buffer.resize(64 * size_t(blocks) + written);
      ASSERT_EQ(ToHex(buffer), ToHex(encrypt ? sealed : msg)) << blocks << " blocks, encrypt " << encrypt;
    }
  }
}

// The one-block code's keystream XORed into in, from counter on.
Bytes OneBlockXor(const Bytes& key, const Bytes& nonce, uint32_t counter, const uint8_t* in, size_t blocks) {
  cryptolib::TChaCha20<256> cipher;
  cipher.StoreKey(key.data());
  cipher.LoadState(nonce.data(), counter);
  Bytes out(64 * blocks);
  for (size_t b = 0; b < blocks; ++b) {
    const uint8_t* k = cipher.NextKeystream();
    for (size_t i = 0; i < 64; ++i) out[64 * b + i] = static_cast<uint8_t>(in[64 * b + i] ^ k[i]);
  }
  return out;
}

// The state words as the mode holds them (LoadState's layout).
void StateWords(const Bytes& key, const Bytes& nonce, uint32_t counter, uint32_t state[16]) {
  static constexpr uint32_t kSigma[4] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
  for (int i = 0; i < 4; ++i) state[i] = kSigma[i];
  for (int i = 0; i < 8; ++i) std::memcpy(&state[4 + i], key.data() + 4 * i, 4);
  state[12] = counter;
  for (int i = 0; i < 3; ++i) std::memcpy(&state[13 + i], nonce.data() + 4 * i, 4);
}

// A run of blocks under a random key and nonce: the state words, the input
// at an odd address (1-63 bytes into its buffer) and the one-block code's
// output for it.
struct RandomRun {
  uint32_t state[16];
  size_t offset;
  Bytes buffer;
  uint8_t* in;
  Bytes expected;
};
RandomRun MakeRandomRun(std::mt19937& rng, uint32_t counter, uint32_t blocks) {
  RandomRun run;
  const Bytes key = RandomBytes(32), nonce = RandomBytes(12);
  StateWords(key, nonce, counter, run.state);
  run.offset = 1 + rng() % 63;
  run.buffer = RandomBytes(64 * size_t(blocks) + run.offset);
  run.in = run.buffer.data() + run.offset;
  run.expected = OneBlockXor(key, nonce, counter, run.in, blocks);
  return run;
}

// Each width alone (16 lanes AVX-512, 8 AVX2, 4 SSE2) over block counts up
// to five groups and more, at odd addresses, in place and not, with
// counters that wrap past 2^32 inside a group: the blocks it does must be
// the one-block code's, and it must do whole groups and no more.
TEST(ChaCha20Lanes, EachWidthMatchesTheOneBlockCode) {
  std::mt19937 rng(20261217);
  std::string skipped;
  for (uint32_t lanes : {16u, 8u, 4u}) {
    if (!cryptolib::ChaCha20LaneWidthInUse(lanes)) {
      skipped += " " + std::to_string(lanes) + "-lane";
      continue;
    }
    for (uint32_t blocks : {0u, 1u, 3u, 4u, 7u, 8u, 15u, 16u, 17u, 31u, 32u, 33u, 80u, 81u}) {
      for (uint32_t counter : {0u, 1u, 0xFFFFFFF9u, 0xFFFFFFFFu, uint32_t(rng())}) {
        RandomRun run = MakeRandomRun(rng, counter, blocks);
        uint32_t* state = run.state;
        uint8_t* in = run.in;
        const size_t offset = run.offset;
        const Bytes& expected = run.expected;
        const std::string where = std::to_string(lanes) + " lanes, " + std::to_string(blocks) + " blocks, counter " +
                                  std::to_string(counter) + ", offset " + std::to_string(offset);
        Bytes out(64 * size_t(blocks) + 1);
        const uint32_t done = cryptolib::ChaCha20XorLanesOfWidth(lanes, state, in, out.data() + 1, blocks);
        ASSERT_EQ(done, blocks - blocks % lanes) << where;
        ASSERT_EQ(ToHex(Bytes(out.begin() + 1, out.begin() + 1 + 64 * done)),
                  ToHex(Bytes(expected.begin(), expected.begin() + 64 * done)))
            << where;
        ASSERT_EQ(cryptolib::ChaCha20XorLanesOfWidth(lanes, state, in, in, blocks), done) << where;
        ASSERT_EQ(ToHex(Bytes(in, in + 64 * done)), ToHex(Bytes(expected.begin(), expected.begin() + 64 * done)))
            << where << " in place";
      }
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << "not run here (processor or VY_PORTABLE_CRYPTO):" << skipped;
}

// The short-run code (rows of up to four blocks, a sixteen-lane group
// storing part of its blocks above) at every block count 0-40, at odd
// addresses, in place and not, with counters that wrap past 2^32 inside the
// run: the one-block code's blocks, all of them, and not a byte written
// past the last (guard bytes after the output).
TEST(ChaCha20Lanes, ShortRunMatchesTheOneBlockCodeAndStopsAtTheLastBlock) {
  if (!cryptolib::ChaCha20ShortRunInUse())
    GTEST_SKIP() << "the short-run code does not run here (processor or VY_PORTABLE_CRYPTO)";
  std::mt19937 rng(8439 + 16);
  constexpr size_t kGuard = 64;
  for (uint32_t blocks = 0; blocks <= 40; ++blocks) {
    for (uint32_t counter : {0u, 0xFFFFFFFDu, 0xFFFFFFF7u, uint32_t(rng())}) {
      RandomRun run = MakeRandomRun(rng, counter, blocks);
      uint32_t* state = run.state;
      uint8_t* in = run.in;
      const size_t offset = run.offset;
      const Bytes& expected = run.expected;
      const std::string where =
          std::to_string(blocks) + " blocks, counter " + std::to_string(counter) + ", offset " + std::to_string(offset);
      Bytes out(1 + 64 * size_t(blocks) + kGuard, 0xA5);
      ASSERT_EQ(cryptolib::ChaCha20XorShortRun(state, in, out.data() + 1, blocks), blocks) << where;
      ASSERT_EQ(ToHex(Bytes(out.begin() + 1, out.begin() + 1 + 64 * blocks)), ToHex(expected)) << where;
      ASSERT_EQ(out[0], 0xA5) << where << ": a byte before the output written";
      ASSERT_EQ(ToHex(Bytes(out.end() - kGuard, out.end())), ToHex(Bytes(kGuard, 0xA5)))
          << where << ": bytes after the last block written";
      ASSERT_EQ(cryptolib::ChaCha20XorShortRun(state, in, in, blocks), blocks) << where;
      ASSERT_EQ(ToHex(Bytes(in, in + 64 * blocks)), ToHex(expected)) << where << " in place";
    }
  }
}

// The one pass's Poly1305 steps at the accumulator's limits: the largest
// clamped r, h at its bound (h2 = 4, the words below all ones) and blocks
// of all ones keep every sum of the step at its largest; a random key and
// data beside them. The pass must give Absorb's h modulo p, keep h2 <= 4
// for the next call, and the same ciphertext as the pass without Poly1305.
TEST(ChaCha20Lanes, OnePassPoly1305MatchesAbsorbAtTheAccumulatorsLimits) {
  if (!cryptolib::ChaCha20HashingLanesInUse())
    GTEST_SKIP() << "the one-pass code does not run here (processor or VY_PORTABLE_CRYPTO)";
  using cryptolib::Poly1305Accumulator;
  std::mt19937 rng(20261228);
  auto word = [&rng] { return uint64_t(rng()) << 32 | rng(); };
  const Bytes allOnes(32, 0xFF);
  for (bool largest : {true, false}) {
    for (uint32_t groups : {1u, 3u}) {
      const Bytes polyKey = largest ? allOnes : RandomBytes(32);
      const Bytes data = largest ? Bytes(512 * size_t(groups), 0xFF) : RandomBytes(512 * size_t(groups));
      Poly1305Accumulator start;
      start.Start(polyKey.data());
      if (largest) start.h0 = start.h1 = ~uint64_t(0), start.h2 = 4;
      else start.h0 = word(), start.h1 = word(), start.h2 = rng() % 5;
      Poly1305Accumulator expected = start;
      for (size_t at = 0; at < data.size(); at += 16) expected.Absorb(data.data() + at, 1);

      RandomRun run = MakeRandomRun(rng, uint32_t(rng()), 8 * groups);
      Bytes plain(64 * size_t(8 * groups)), hashed(plain.size());
      ASSERT_EQ(cryptolib::ChaCha20Avx2Groups(run.state, run.state[12], run.in, plain.data(), groups), 8 * groups);
      Poly1305Accumulator mac = start;
      ASSERT_EQ(cryptolib::ChaCha20Avx2GroupsHashing(run.state, run.state[12], run.in, hashed.data(), groups, mac,
                                                     data.data()),
                8 * groups);
      const std::string where = std::string(largest ? "largest" : "random") + ", " + std::to_string(groups) + " groups";
      EXPECT_EQ(ToHex(hashed), ToHex(plain)) << where;
      EXPECT_LE(mac.h2, 4u) << where;
      Poly1305Accumulator::ReduceFully(mac.h0, mac.h1, mac.h2);
      Poly1305Accumulator::ReduceFully(expected.h0, expected.h1, expected.h2);
      EXPECT_EQ(mac.h0, expected.h0) << where;
      EXPECT_EQ(mac.h1, expected.h1) << where;
      EXPECT_EQ(mac.h2, expected.h2) << where;
    }
  }
}

// Random lengths up to 6 KiB, odd tails and odd buffer addresses, the
// stream and the AEAD (additional data of random length) against OpenSSL.
TEST(ChaCha20Lanes, RandomLongMessagesAtOddAddressesMatchOpenssl) {
  std::mt19937 rng(8439);
  for (int round = 0; round < 60; ++round) {
    const size_t length = rng() % 6145, offset = rng() % 64;
    const Bytes key = RandomBytes(32), nonce = RandomBytes(12), aad = RandomBytes(rng() % 40);
    const Bytes buffer = RandomBytes(length + offset);
    const Bytes msg(buffer.begin() + offset, buffer.end());
    const std::string where = "length " + std::to_string(length) + " offset " + std::to_string(offset);
    Bytes iv = {0, 0, 0, 0};
    iv.insert(iv.end(), nonce.begin(), nonce.end());
    ASSERT_EQ(ToHex(Crypt(kLanesStream, key, nonce, msg, true, round % 2 == 1)),
              ToHex(Openssl("ChaCha20", key, iv, msg, true)))
        << where;
    const std::vector<uint32_t> split = {static_cast<uint32_t>(rng() % 40)};
    ASSERT_NO_FATAL_FAILURE(
        CheckAgainstOpensslAead("ChaCha20-Poly1305", kLanesAead, 0, 0, false, key, nonce, aad, msg, split, where));
  }
}

}  // namespace
