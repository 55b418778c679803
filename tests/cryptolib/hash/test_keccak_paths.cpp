// Keccak-f[1600] on every path this processor runs (the BMI rounds and the
// 25 lanes in AVX-512 registers) against the portable rounds: random states,
// every rate the SHA-3 and SHAKE cores use, runs of 0 to 4 blocks and a long
// one, read from odd addresses. The digests themselves are held to OpenSSL's
// in test_sha_paths.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cryptolib/hash/sha3.h"

namespace {

using cryptolib::KeccakPath;

struct PathCase {
  const char* name;
  KeccakPath path;
};
const PathCase kFastPaths[] = {{"BMI", KeccakPath::kBmi}, {"AVX-512", KeccakPath::kAvx512}};

using State = std::vector<uint64_t>;

State RandomState(std::mt19937_64& random) {
  State lanes(25);
  for (auto& lane : lanes) lane = random();
  return lanes;
}

template <uint32_t RateLanes>
State Absorbed(KeccakPath path, State lanes, const uint8_t* data, uint32_t blocks) {
  cryptolib::KeccakAbsorb<RateLanes>(path, lanes.data(), data, blocks);
  return lanes;
}

template <uint32_t RateLanes>
void CheckRate(KeccakPath path, const char* name, std::mt19937_64& random) {
  for (uint32_t blocks : {0u, 1u, 2u, 3u, 4u, 41u}) {
    std::vector<uint8_t> buffer(8 * RateLanes * blocks + 3);
    for (auto& byte : buffer) byte = static_cast<uint8_t>(random());
    const uint8_t* data = buffer.data() + blocks % 4;
    const State start = RandomState(random);
    EXPECT_EQ(Absorbed<RateLanes>(path, start, data, blocks), Absorbed<RateLanes>(KeccakPath::kPortable, start, data, blocks))
        << name << " rate " << 8 * RateLanes << " bytes, " << blocks << " blocks";
  }
}

TEST(KeccakPaths, AbsorbMatchesPortableAtEveryRate) {
  std::mt19937_64 random(std::random_device{}());
  int ran = 0;
  for (const auto& fast : kFastPaths) {
    if (!cryptolib::KeccakPathInUse(fast.path)) continue;
    ++ran;
    CheckRate<18>(fast.path, fast.name, random);
    CheckRate<17>(fast.path, fast.name, random);
    CheckRate<13>(fast.path, fast.name, random);
    CheckRate<9>(fast.path, fast.name, random);
    CheckRate<21>(fast.path, fast.name, random);
  }
  if (ran == 0) GTEST_SKIP() << "no fast Keccak path runs here";
}

// The bare permutation (SHAKE256 inside Ed448 takes it) on the fastest path,
// from the all-zero state (the published first permutation) and random ones.
TEST(KeccakPaths, PermutationOnFastestPathMatchesPortable) {
  uint64_t zero[25] = {};
  cryptolib::KeccakF1600(zero);
  EXPECT_EQ(zero[0], 0xF1258F7940E1DDE7ULL);
  EXPECT_EQ(zero[24], 0xEAF1FF7B5CECA249ULL);
  std::mt19937_64 random(std::random_device{}());
  for (int i = 0; i < 64; ++i) {
    State fast = RandomState(random), portable = fast;
    cryptolib::KeccakF1600(fast.data());
    cryptolib::KeccakF1600Portable(portable.data());
    ASSERT_EQ(fast, portable) << "state " << i;
  }
}

}  // namespace
