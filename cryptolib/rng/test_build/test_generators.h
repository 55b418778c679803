// Two generators for repeatable computations in tests, built only into the
// test build: CTestRand replays the bytes it was instantiated with, and
// CSimpleRand hands out the runtime's 15-bit per-thread sequence under a
// lock. Neither is seeded from entropy; neither is fit to make keys.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "cryptolib/common/irng.h"
#include "cryptolib/common/mem_aligner.h"

namespace cryptolib {

// What the two share: instantiated from the start, no strength, no
// parameters (SetParam accepts everything and changes nothing).
class CTestGenerator : public IRNG, public TMemAligner<16> {
 public:
  explicit CTestGenerator(uint32_t code) : code_(code) {}
  virtual ~CTestGenerator() = default;

  int32_t CheckInstantiated() override { return 0; }
  int32_t Release() override;
  uint32_t GetAlgorithmCode() override { return code_; }
  uint32_t GetStrength() override { return 0; }
  uint32_t GetParamCount() override { return 0; }
  int32_t SetParam(uint32_t, const void*, uint32_t, uint32_t) override { return 0; }

 private:
  uint32_t code_;
};

class CTestRand final : public CTestGenerator {
 public:
  using CTestGenerator::CTestGenerator;
  ~CTestRand() override;

  // Null data or length 0 keeps the previous bytes and position.
  int32_t Instantiate(const void* data, uint32_t length) override;
  bool GenerateBit() override { return (GenerateByte() & 1) != 0; }
  uint8_t GenerateByte() override;
  // Writes nothing, and keeps the bytes, when fewer than `length` are left.
  int32_t GenerateRandom(void* out, uint32_t length) override;

 private:
  uint32_t position_ = 0;
  std::unique_ptr<uint8_t[]> bytes_;
  uint32_t length_ = 0;
  uint32_t remaining_ = 0;
};

class CSimpleRand final : public CTestGenerator {
 public:
  using CTestGenerator::CTestGenerator;

  // Seeds the calling thread's sequence with the four bytes at `data` (little
  // endian; fewer bytes are zero-extended), or with the time when data is null.
  int32_t Instantiate(const void* data, uint32_t length) override;
  bool GenerateBit() override;
  uint8_t GenerateByte() override;
  int32_t GenerateRandom(void* out, uint32_t length) override;

 private:
  std::mutex mutex_;
};

}  // namespace cryptolib
