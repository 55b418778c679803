// What the generator tests share: a scripted entropy source whose
// stream the tests know (and can make fail), and a model of the entropy
// cache's serving order written from its rules (top of the unread region
// first, refills of 512 bytes).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "cryptolib/common/irng.h"
#include "cryptolib/common/status.h"
#include "cryptolib/rng/entropy_cache.h"

namespace cryptolib::test {

struct RngReleaser {
  void operator()(IRNG* r) const { r->Release(); }
};
using RngPtr = std::unique_ptr<IRNG, RngReleaser>;

// n bytes start, start + 7, start + 14, ... (personalisation strings,
// nonces, additional input).
inline std::vector<uint8_t> Pattern(size_t n, uint8_t start) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(start + 7 * i);
  return b;
}

// One request of n bytes that must succeed.
inline std::vector<uint8_t> Request(IRNG& rng, uint32_t n) {
  std::vector<uint8_t> out(n);
  EXPECT_EQ(rng.GenerateRandom(out.data(), n), kOk);
  return out;
}

// Byte i of the entropy stream with the given seed.
inline uint8_t StreamByte(uint64_t seed, uint64_t i) {
  uint64_t z = seed + (i / 8 + 1) * 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return uint8_t(z >> (8 * (i % 8)));
}

// What the scripted sources of the running test draw from.
struct EntropyScript {
  uint64_t seed = 1;
  uint64_t position = 0;  // next stream byte a refill appends
  int refills = 0;
  bool fail = false;      // refills report -12 and add nothing
  uint32_t chunk = 512;   // bytes a refill adds at most (1: the cache is empty after every read)
};

inline EntropyScript& Script() {
  static EntropyScript script;
  return script;
}

inline void ResetScript(uint64_t seed) { Script() = EntropyScript{seed, 0, 0, false, 512}; }

class ScriptedEntropy final : public TEntropyCache<512> {
 public:
  int32_t Refill() override {
    ++Script().refills;
    if (Script().fail) return kNotAvailable;
    for (uint32_t n = 0; n < Script().chunk && fill_ < kCacheSize; ++n) {
      cache_[fill_++] = StreamByte(Script().seed, Script().position++);
    }
    return kOk;
  }
};

// The same stream served as an entropy cache serves it.
class EntropyCacheModel {
 public:
  explicit EntropyCacheModel(uint64_t seed) : seed_(seed) {}

  std::vector<uint8_t> Take(uint32_t count) {
    std::vector<uint8_t> out;
    while (count > 0) {
      if (cache_.empty()) {
        for (int i = 0; i < 512; ++i) cache_.push_back(StreamByte(seed_, position_++));
      }
      const uint32_t n = count < cache_.size() ? count : uint32_t(cache_.size());
      if (n == count) {
        out.insert(out.end(), cache_.end() - n, cache_.end());
      } else {
        out.insert(out.end(), cache_.begin(), cache_.end());
      }
      cache_.resize(cache_.size() - n);
      count -= n;
    }
    return out;
  }

 private:
  uint64_t seed_;
  uint64_t position_ = 0;
  std::vector<uint8_t> cache_;
};

}  // namespace cryptolib::test
