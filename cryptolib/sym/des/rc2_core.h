// RC2 (RFC 2268); the effective key length equals the key length.
#pragma once

#include <cstdint>

#include "cryptolib/common/mem_aligner.h"

namespace cryptolib {

class CRC2 : public TMemAligner<16> {
 public:
  static constexpr uint32_t kBlockSize = 8;
  static constexpr uint32_t kKeyBytes = 128;
  static constexpr uint32_t kMinKeyBits = 40, kMaxKeyBits = 1024, kKeyStepBits = 8;

  CRC2() = default;
  CRC2(const CRC2&) = delete;
  CRC2& operator=(const CRC2&) = delete;
  virtual ~CRC2();

  // 40 to 1024 bits, else -9 with nothing changed; reads ceil(bits / 8) bytes.
  int32_t SetKey(const uint8_t* key, uint32_t bits);
  uint32_t KeyBytes() const { return kKeyBytes; }

  void EncryptBlock(const uint8_t* in, uint8_t* out);
  void DecryptBlock(const uint8_t* in, uint8_t* out);
  void EncryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count);
  void DecryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count);

 private:
  uint16_t k_[64] = {};  // expanded key words K[0..63]
  uint16_t r_[4] = {};   // working block
};

}  // namespace cryptolib
