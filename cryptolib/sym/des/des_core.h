// The folder sym/des: the DES, triple DES (this header) and RC2 block ciphers.
// Relies on common.
//
// DES (FIPS 46-3) and triple DES (SP 800-67, keying options 1 and 2).
// The halves of a block are held rotated left by one bit between the initial
// and final permutations, which lets the round function work byte-wise.
#pragma once

#include <cstdint>

#include "cryptolib/common/mem_aligner.h"

namespace cryptolib {

// Sixteen (ka, kb) pairs in round order; see ExpandDesKey.
using DesSchedule = uint32_t[32];

// Key schedule of one 8-byte key; a direction whose low byte is 0 gives the
// decryption schedule. Parity bits are ignored.
void ExpandDesKey(uint32_t* schedule, const uint8_t* key, uint32_t direction);

// The sixteen rounds on the rotated halves; afterwards first = L16, second = R16.
void DesRounds(uint32_t& first, uint32_t& second, const uint32_t* schedule);

// True for the 64 weak, semi-weak and possibly weak keys, parity ignored.
bool IsDesWeakKey(const uint8_t* key);

void DesInitialPermutation(const uint8_t* in, uint32_t& left, uint32_t& right);
void DesFinalPermutation(uint32_t left, uint32_t right, uint8_t* out);

class CDes : public TMemAligner<16> {
 public:
  static constexpr uint32_t kBlockSize = 8;
  static constexpr uint32_t kKeyBytes = 8;
  static constexpr uint32_t kMinKeyBits = 64, kMaxKeyBits = 64, kKeyStepBits = 0;

  CDes() = default;
  CDes(const CDes&) = delete;
  CDes& operator=(const CDes&) = delete;
  virtual ~CDes();

  // 64 bits only (else -9); nothing changes on failure.
  int32_t SetKey(const uint8_t* key, uint32_t bits, uint32_t direction);
  uint32_t KeyBytes() const { return kKeyBytes; }

  // One block with the schedule as expanded: encryption or decryption.
  void CryptBlock(const uint8_t* in, uint8_t* out);
  void EncryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count);

 protected:
  uint32_t schedule_[32] = {};
  uint32_t work_[2] = {};
};

class CTripleDes : public CDes {
 public:
  static constexpr uint32_t kKeyBytes = 24;
  static constexpr uint32_t kMinKeyBits = 128, kMaxKeyBits = 192, kKeyStepBits = 64;

  ~CTripleDes() override;

  // 128 bits (K3 = K1) or 192 bits, else -9 with nothing changed.
  int32_t SetKey(const uint8_t* key, uint32_t bits, uint32_t direction);
  uint32_t KeyBytes() const { return keyBytes_; }

  void CryptBlock(const uint8_t* in, uint8_t* out);
  void EncryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count);

 private:
  uint32_t scheduleA_[32] = {};
  uint32_t scheduleB_[32] = {};
  uint32_t scheduleC_[32] = {};
  uint32_t keyBits_ = 192;
  uint32_t keyBytes_ = 24;
};

}  // namespace cryptolib
