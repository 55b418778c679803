// The XTS mode DSTU 7624 defines for Kalyna: one key for tweak and data;
// T = E(IV)·x before the first block and T = T·x after every block, in
// GF(2^n) with n the block size; each block is whitened with T before and
// after the cipher. A partial last block is padded and encrypted as one more
// block (no ciphertext stealing).
//
// The tweak is encrypted by its own cipher copy keyed for encryption, so a
// decrypting object can take any number of IVs under one key.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/sym/block_modes.h"
#include "cryptolib/sym/kalyna_block_cipher.h"

namespace cryptolib {

template <class C>
class T_DSTU7624_XTS : public TModeBase<C, T_DSTU7624_XTS<C>> {
 public:
  static constexpr uint32_t kMode = symcode::kModeXts;
  static constexpr uint32_t B = C::kBlockSize;
  static constexpr bool kTraitA = true;
  static constexpr bool kMasksLastByte = false;
  // The tweak comes from the key: SetIV needs the key first.
  static constexpr bool kIVNeedsKey = true;

  T_DSTU7624_XTS() { this->routine_ = &T_DSTU7624_XTS::EncryptBlocks; }
  ~T_DSTU7624_XTS() { SecureWipe(tweak_, B); }

  int32_t SetKey(const uint8_t* key, uint32_t bits, bool encrypt) {
    const int32_t status =
        this->KeyCipher(key, bits, encrypt, encrypt, &T_DSTU7624_XTS::EncryptBlocks, &T_DSTU7624_XTS::DecryptBlocks);
    if (status != kOk) return status;
    tweakCipher_.SetKey(key, bits, true);
    started_ = false;
    return kOk;
  }
  // Blocks before a SetIV under the current key have no tweak (-11).
  bool Started() const { return started_; }
  // A null IV encrypts the tweak block already held.
  void LoadIV(const uint8_t* iv, uint32_t) {
    if (iv != nullptr) std::memcpy(tweak_, iv, B);
    tweakCipher_.Forward(tweak_, tweak_);
    NextTweak();
    started_ = true;
  }
  // The tail is an encryption step in both directions.
  void TransformTail(uint8_t* t) {
    mode_detail::Xor(t, t, tweak_, B);
    C::Forward(t, t);
    mode_detail::Xor(t, t, tweak_, B);
    NextTweak();
  }

  void EncryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count) { CryptBlocks<true>(out, in, count); }
  void DecryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count) { CryptBlocks<false>(out, in, count); }

 private:
  template <bool Encrypt>
  void CryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t* block = out + B * i;
      mode_detail::Xor(block, in + B * i, tweak_, B);
      if constexpr (Encrypt) C::Forward(block, block);
      else C::Backward(block, block);
      mode_detail::Xor(block, block, tweak_, B);
      NextTweak();
    }
  }

  // Low terms of the field polynomial: x^128 + x^7 + x^2 + x + 1,
  // x^256 + x^10 + x^5 + x^2 + 1, x^512 + x^8 + x^5 + x^2 + 1.
  static constexpr uint32_t kLowTerms = B == 16 ? 0x87 : B == 32 ? 0x425 : 0x125;

  // T = T·x: bit i of byte j is the coefficient of x^(8j + i). The reduction
  // is applied through a mask, without a branch on the tweak.
  void NextTweak() {
    const uint8_t top = static_cast<uint8_t>(tweak_[B - 1] >> 7);
    for (uint32_t j = B - 1; j > 0; --j) tweak_[j] = static_cast<uint8_t>((tweak_[j] << 1) | (tweak_[j - 1] >> 7));
    tweak_[0] = static_cast<uint8_t>(tweak_[0] << 1);
    const uint32_t mask = 0u - top;
    tweak_[0] ^= static_cast<uint8_t>(kLowTerms & mask);
    tweak_[1] ^= static_cast<uint8_t>((kLowTerms >> 8) & mask);
  }

  C tweakCipher_;
  bool started_ = false;
  alignas(16) uint8_t tweak_[B] = {};
};

}  // namespace cryptolib
