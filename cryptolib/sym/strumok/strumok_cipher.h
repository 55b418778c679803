// The Strumok stream cipher as a symmetric-cipher object: 128-byte blocks
// XORed with whole keystream blocks, a last partial block padded into one
// keystream block (the rest of that keystream block is dropped), and the two
// parameters (S-boxes, matrix) that rebuild the round tables at SetKey.
//
// There is no keystream until SetIV with an IV under the current key:
// processing, and SetIV without an IV, answer -11 until then.
#pragma once

#include <cstdint>

#include "cryptolib/common/status.h"
#include "cryptolib/sym/isym_cipher.h"
#include "cryptolib/sym/strumok/strumok_core.h"

namespace cryptolib {

template <class Core>
class T_DSTU8845 : public Core {
 public:
  static constexpr uint32_t kBlockSize = Core::kBlockSize;
  static constexpr uint32_t kIVSize = Core::kIVSize;
  static constexpr uint32_t kKeyBytes = 64;  // room for the longer key in the key copy
  static constexpr uint32_t kMinKeyBits = 256, kMaxKeyBits = 512, kKeyStepBits = 256;
  static constexpr uint32_t kParamCount = 2;
  static constexpr bool kTraitA = false;
  static constexpr bool kTraitB = false;
  static constexpr bool kMasksLastByte = true;
  static constexpr bool kWholeBlocksOut = false;
  static constexpr bool kIVNeedsKey = true;  // the register is loaded from key and IV

  uint32_t KeyBytes() const { return Core::kKeyWords * 8; }

  // Encryption and decryption are the same XOR; the direction is only kept.
  int32_t SetKey(const uint8_t* key, uint32_t bits, bool encrypt) {
    const int32_t status = Core::SetKey(key, bits);
    if (status != kOk) return status;
    encrypting_ = encrypt;
    started_ = false;
    return kOk;
  }
  bool Encrypting() const { return encrypting_; }
  bool Started() const { return started_; }
  bool AcceptsTail() const { return true; }

  // 32 IV bytes, or none (null, 0) to initialise again from the current state,
  // which needs a state loaded from key and IV first.
  int32_t CheckIV(const uint8_t* iv, uint32_t length) const {
    if (iv != nullptr && length == kIVSize) return kOk;
    if (iv != nullptr || length != 0) return kBadLength;
    return started_ ? kOk : kMissingKey;
  }
  void LoadIV(const uint8_t* iv, uint32_t) {
    Core::SetIV(iv);
    started_ = true;
  }

  void ProcessBlocks(uint8_t* out, const uint8_t* in, uint32_t count) { Core::Crypt(out, in, count); }
  void TransformTail(uint8_t* block) { Core::CryptBlock(block); }

  int32_t SetParamValue(uint32_t index, const void* data, uint32_t size, uint32_t) {
    if (index >= kParamCount) return kParamOutOfRange;
    if (data == nullptr) return kNullPointer;
    if (size == 0) return kBadValue;
    if (size != (index == 0 ? Core::kSBoxesSize : Core::kMatrixSize)) return kBadLength;
    if (index == 0) Core::ReplaceSBoxes(static_cast<const uint8_t*>(data));
    else Core::ReplaceMatrix(static_cast<const uint8_t*>(data));
    return kOk;
  }
  // The parameters cannot be read back.
  int32_t GetParamValue(uint32_t index, void*, uint32_t*, uint32_t*) {
    return index < kParamCount ? kParamWriteOnly : kParamOutOfRange;
  }

 private:
  bool encrypting_ = true;
  bool started_ = false;
};

using Strumok256 = T_DSTU8845<TDSTU88452019<1024, 256>>;
using Strumok512 = T_DSTU8845<TDSTU88452019<1024, 512>>;

}  // namespace cryptolib
