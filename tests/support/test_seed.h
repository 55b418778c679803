// The seed behind every random operand of a test run. It is VY_TEST_SEED
// when that is set, else drawn once per run; the test main prints it at the
// start and after each failed test, so that setting it replays the operands.
//
// SeedFor(salt) gives a generator its own seed, the same for a salt whatever
// runs before it; NextRandom() draws from the running test's own stream,
// which restarts at each test from the seed and the test's name.
#pragma once

#include <sys/random.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace vytest {

// SplitMix64's finaliser: a bijection that spreads every input bit.
constexpr uint64_t MixBits(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// The value of VY_TEST_SEED (decimal or 0x hex); empty when it is unset or
// not a number, and then *malformed tells which.
inline std::optional<uint64_t> SeedFromEnvironment(bool* malformed = nullptr) {
  if (malformed != nullptr) *malformed = false;
  const char* text = std::getenv("VY_TEST_SEED");
  if (text == nullptr || *text == '\0') return std::nullopt;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 0);
  if (*end != '\0') {
    if (malformed != nullptr) *malformed = true;
    return std::nullopt;
  }
  return value;
}

inline uint64_t RunSeed() {
  static const uint64_t seed = [] {
    if (const auto given = SeedFromEnvironment()) return *given;
    uint64_t drawn = 0;
    if (getrandom(&drawn, sizeof drawn, 0) != static_cast<ssize_t>(sizeof drawn)) drawn = 0x5EED;
    return drawn;
  }();
  return seed;
}

inline uint64_t SeedFor(uint64_t salt) { return MixBits(RunSeed() ^ MixBits(salt + 0x9E3779B97F4A7C15ull)); }

namespace detail {
inline std::atomic<uint64_t> testStream{0};
}  // namespace detail

// Restarts the stream for the test of the given name (the test main does this).
inline void StartTestStream(std::string_view testName) {
  uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a
  for (char c : testName) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
  detail::testStream.store(SeedFor(h));
}

// The next value of the running test's stream (SplitMix64; safe from any thread).
inline uint64_t NextRandom() {
  return MixBits(detail::testStream.fetch_add(0x9E3779B97F4A7C15ull) + 0x9E3779B97F4A7C15ull);
}

}  // namespace vytest
