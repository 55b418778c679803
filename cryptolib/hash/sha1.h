// SHA-1 core (FIPS 180-4).
#pragma once

#include <cstdint>

#include "cryptolib/common/hashing_cache.h"
#include "cryptolib/hash/sha_ni.h"

namespace cryptolib {

class CSHA160 : public THashingCache<64> {
 public:
  static constexpr uint32_t kHashSize = 20;
  static constexpr uint32_t kStateSize = 20;
  static constexpr uint32_t kParamCount = 0;

  CSHA160() = default;
  CSHA160(const CSHA160&) = default;
  CSHA160& operator=(const CSHA160&) = default;
  ~CSHA160() override;

  void ProcessBlocks(const uint8_t* data, uint32_t count) override;
  static const uint32_t* GetInitialHashValue();
  void Compress(const uint8_t* block);

  // The arguments of the start are not used by SHA-1.
  int32_t Init(const void* = nullptr, uint32_t = 0);
  // Appends the `bitCount` most significant bits of `lastBits`, pads, finishes.
  int32_t Final(uint8_t lastBits, uint32_t bitCount);
  void ReadHashValue(uint8_t* out, uint32_t length) const;

  // Chooses the portable code (false) or the SHA extensions where available
  // (true, the default). Tests compare the two.
  void UseHardware(bool on) { hardware_ = on && ShaNiInUse(); }

 private:
  void CompressBlocks(const uint8_t* data, uint32_t count);

  uint32_t h_[5] = {};
  uint64_t blocks_ = 0;
  bool hardware_ = ShaNiInUse();
};

}  // namespace cryptolib
