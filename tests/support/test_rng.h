// Generators for tests: the run's seeded stream, a replayed byte string, and
// one that always fails.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "cryptolib/common/irng.h"
#include "cryptolib/common/status.h"
#include "tests/support/test_seed.h"

namespace cryptolib::test {

class TestRngBase : public IRNG {
 public:
  int32_t Instantiate(const void*, uint32_t) override { return kOk; }
  int32_t CheckInstantiated() override { return kOk; }
  int32_t Release() override { return kOk; }
  bool GenerateBit() override { return (GenerateByte() & 1) != 0; }
  uint8_t GenerateByte() override {
    uint8_t b = 0;
    return GenerateRandom(&b, 1) == kOk ? b : 0;
  }
  uint32_t GetAlgorithmCode() override { return 0; }
  uint32_t GetStrength() override { return 256; }
  uint32_t GetParamCount() override { return 0; }
  int32_t SetParam(uint32_t, const void*, uint32_t, uint32_t) override { return kParamOutOfRange; }
  virtual ~TestRngBase() = default;
};

// Bytes from the running test's seeded stream: random operands a failure's
// printed seed replays.
class SeededRng : public TestRngBase {
 public:
  int32_t GenerateRandom(void* out, uint32_t length) override {
    if (out == nullptr || length == 0) return kNullPointer;
    auto* p = static_cast<uint8_t*>(out);
    while (length > 0) {
      const uint64_t word = vytest::NextRandom();
      const uint32_t n = length < sizeof word ? length : static_cast<uint32_t>(sizeof word);
      std::memcpy(p, &word, n);
      p += n;
      length -= n;
    }
    return kOk;
  }
};

// Replays the given bytes, then fails.
class ReplayRng : public TestRngBase {
 public:
  explicit ReplayRng(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  int32_t GenerateRandom(void* out, uint32_t length) override {
    if (out == nullptr || length == 0) return kNullPointer;
    if (length > bytes_.size() - pos_) return kNotReady;
    std::memcpy(out, bytes_.data() + pos_, length);
    pos_ += length;
    return kOk;
  }

 private:
  std::vector<uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// Always fails, as a broken generator does.
class FailingRng : public TestRngBase {
 public:
  int32_t CheckInstantiated() override { return kNotReady; }
  int32_t GenerateRandom(void*, uint32_t) override { return kNotReady; }
};

}  // namespace cryptolib::test
