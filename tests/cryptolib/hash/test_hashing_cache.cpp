#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "cryptolib/common/hashing_cache.h"

using cryptolib::THashingCache;

namespace {

// Records every ProcessBlocks call that has blocks: whether it read the cache, and the count.
class TRecordingCache : public THashingCache<16> {
 public:
  struct Call {
    bool fromCache;
    uint32_t count;
    uint8_t first;
    bool operator==(const Call&) const = default;
  };
  void ProcessBlocks(const uint8_t* data, uint32_t count) override {
    if (count == 0) return;  // allowed, and changes nothing
    calls.push_back({data == cache_, count, count ? data[0] : uint8_t(0)});
    for (uint32_t i = 0; i < 16 * count; ++i) consumed.push_back(data[i]);
  }
  std::vector<Call> calls;
  std::vector<uint8_t> consumed;
};

std::vector<uint8_t> Sequence(size_t n) {
  std::vector<uint8_t> v(n);
  std::iota(v.begin(), v.end(), uint8_t(0));
  return v;
}

}  // namespace

TEST(HashingCache, WholeBlocksComeStraightFromTheCaller) {
  const auto data = Sequence(64);
  TRecordingCache c;
  c.Update(data.data(), 3);  // cached only
  EXPECT_TRUE(c.calls.empty());
  EXPECT_EQ(c.FillCount(), 3u);
  c.Update(data.data() + 3, 2 * 16 + 5);  // completes the cached block, one block direct, 8 left
  ASSERT_EQ(c.calls.size(), 2u);
  EXPECT_EQ(c.calls[0], (TRecordingCache::Call{true, 1, 0}));
  EXPECT_EQ(c.calls[1], (TRecordingCache::Call{false, 1, 16}));
  EXPECT_EQ(c.FillCount(), 8u);
  c.Update(data.data() + 40, 8);  // exactly the room: processed, cache empty
  EXPECT_EQ(c.FillCount(), 0u);
  c.Update(nullptr, 0);
  EXPECT_EQ(c.consumed, Sequence(48));
}

TEST(HashingCache, AnySplitConsumesTheSameBytes) {
  const auto data = Sequence(200);
  for (uint32_t chunk : {1u, 15u, 16u, 17u, 45u}) {
    TRecordingCache c;
    for (uint32_t at = 0; at < data.size(); at += chunk)
      c.Update(data.data() + at, std::min<uint32_t>(chunk, uint32_t(data.size()) - at));
    EXPECT_EQ(c.consumed, Sequence(192)) << chunk;
    EXPECT_EQ(c.FillCount(), 8u);
  }
}
