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
  static constexpr uint32_t kBatch = 1024 / B;  // keystream blocks made in one cipher call

  // The next k counter values, encrypted together. The counter's half is
  // held in 64-bit words while the blocks are laid out.
  void NextKeystream(uint32_t k) {
    constexpr uint32_t kWords = B / 16;
    uint64_t words[kWords];
    for (uint32_t w = 0; w < kWords; ++w) words[w] = CounterWord(counter_ + 8 * w);
    for (uint32_t j = 0; j < k; ++j) {
      // The counter starts from E(IV), a secret: its carry runs through
      // every word of the half rather than stopping where it dies out.
      uint64_t carry = 1;
      for (uint32_t w = 0; w < kWords; ++w) {
        // Hidden from the optimiser, which would otherwise count the loop
        // on the secret word itself (comparing it with its end value).
        asm("" : "+r"(words[w]));
        words[w] += carry;
        carry = words[w] < carry;
        SetCounterWord(keystream_ + B * j + 8 * w, words[w]);
      }
      std::memcpy(keystream_ + B * j + B / 2, counter_ + B / 2, B / 2);
    }
    for (uint32_t w = 0; w < kWords; ++w) SetCounterWord(counter_ + 8 * w, words[w]);
    SecureWipe(words, sizeof words);
    C::EncryptBlocks(keystream_, keystream_, k);
  }

  // A little-endian 64-bit word of the counter, read and written whole.
  static uint64_t CounterWord(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
  }
  static void SetCounterWord(uint8_t* p, uint64_t v) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    std::memcpy(p, &v, 8);
  }

  alignas(16) uint8_t counter_[B] = {};
  alignas(16) uint8_t keystream_[B * kBatch] = {};
};

}  // namespace cryptolib
