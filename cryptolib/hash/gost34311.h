// GOST 34.311-95 (GOST R 34.11-94) hash core on the GOST 28147-89 block core.
// The S-box is a parameter (default: DSTU 4145-2002 DKE No. 1); H0 is given at
// each start, zero when none is given. A partial last byte contributes its
// least significant bits.
#pragma once

#include <cstdint>

#include "cryptolib/common/hashing_cache.h"
#include "cryptolib/sym/gost28147/gost28147_core.h"

namespace cryptolib {

class CGOST3431195 : public THashingCache<32> {
 public:
  static constexpr uint32_t kHashSize = 32;
  static constexpr uint32_t kStateSize = 32;
  static constexpr uint32_t kParamCount = 5;

  // Parameter indexes.
  enum : uint32_t { kParamSBox = 0, kParamCache = 1, kParamLength = 2, kParamControlSum = 3, kParamHash = 4 };

  CGOST3431195();
  CGOST3431195(const CGOST3431195&) = default;
  CGOST3431195& operator=(const CGOST3431195&) = default;
  ~CGOST3431195() override;

  void ProcessBlocks(const uint8_t* data, uint32_t count) override;
  // H = the step function of H and one 32-byte block.
  void Step(const uint8_t block[32]);

  // Start vector: 32 bytes, or none (length 0, null) for H0 = 0.
  int32_t Init(const void* startVector, uint32_t length);
  int32_t Final(uint8_t lastBits, uint32_t bitCount);
  void ReadHashValue(uint8_t* out, uint32_t length) const;

  int32_t SetParam(uint32_t index, const void* data, uint32_t length, uint32_t form);
  // `length` is the caller's room on entry and the bytes written (or needed) on return.
  int32_t GetParam(uint32_t index, void* buffer, uint32_t* length, uint32_t* form) const;

 private:
  void AddToControlSum(const uint8_t block[32]);

  uint32_t sigma_[9] = {};   // control sum, least significant word first; word 8 takes carries
  uint8_t h_[32] = {};       // hash value, least significant byte first
  uint32_t length_[8] = {};  // block counter (words 0..3) until Final makes it the bit length
  CGOST2814789 cipher_;
};

}  // namespace cryptolib
