// The counter mode DSTU 7624 defines for Kalyna: S = E(IV) once per IV; the
// first half of S is a little-endian counter that wraps within that half,
// the second half stays fixed. The first keystream block uses counter + 1.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/sym/kalyna/kalyna_block_cipher.h"
#include "cryptolib/sym/modes/block_modes.h"

namespace cryptolib {

template <class C>
class T_DSTU7624_CTR : public TModeBase<C, T_DSTU7624_CTR<C>> {
 public:
  static constexpr uint32_t kMode = symcode::kModeCtr;
  static constexpr uint32_t B = C::kBlockSize;

  T_DSTU7624_CTR() { this->routine_ = &T_DSTU7624_CTR::CryptBlocks; }
  ~T_DSTU7624_CTR() {
    SecureWipe(counter_, B);
    SecureWipe(keystream_, sizeof keystream_);
  }

  int32_t SetKey(const uint8_t* key, uint32_t bits, bool encrypt) {
    return this->KeyCipher(key, bits, encrypt, true, &T_DSTU7624_CTR::CryptBlocks, &T_DSTU7624_CTR::CryptBlocks);
  }
  // A null IV starts again from the counter block already held.
  void LoadIV(const uint8_t* iv, uint32_t) {
    if (iv != nullptr) std::memcpy(counter_, iv, B);
    C::Forward(counter_, counter_);
  }
  void TransformTail(uint8_t* t) {
    NextKeystream(1);
    mode_detail::Xor(t, t, keystream_, B);
  }

  void CryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count) {
    for (uint32_t done = 0; done < count;) {
      const uint32_t k = count - done < kBatch ? count - done : kBatch;
      NextKeystream(k);
      mode_detail::Xor(out + B * done, in + B * done, keystream_, B * k);
      done += k;
    }
  }

 private:
  static constexpr uint32_t kBatch = 1024 / B;  // keystream blocks made in one cipher call (4 register batches)

  // The next k counter values, encrypted together.
  void NextKeystream(uint32_t k) {
    for (uint32_t j = 0; j < k; ++j) {
      // The counter starts from E(IV), a secret: its carry runs through
      // every byte of the half rather than stopping where it dies out.
      uint32_t carry = 1;
      for (uint32_t i = 0; i < B / 2; ++i) {
        carry += counter_[i];
        counter_[i] = static_cast<uint8_t>(carry);
        carry >>= 8;
      }
      std::memcpy(keystream_ + B * j, counter_, B);
    }
    C::EncryptBlocks(keystream_, keystream_, k);
  }

  alignas(16) uint8_t counter_[B] = {};
  alignas(16) uint8_t keystream_[B * kBatch] = {};
};

}  // namespace cryptolib
