// The MAC mode DSTU 7624 defines for Kalyna: CBC encryption from a zero
// chaining value, where the last block is also XORed with the key's own
// delta E(0) before it is encrypted; the MAC is the last chaining value
// (callers that want a shorter MAC keep its leading bytes).
//
// The symmetric factory makes it for the Kalyna CBC codes of the MAC
// category. Whole blocks go through ProcessBlocks, which writes nothing and
// holds the latest block back, since only Final knows which block is last;
// Final takes the tail (fewer than B bytes), pads it by the padding type
// into the last block (type 2 is the bit marker), and writes the B-byte MAC.
// A message that ends on a block boundary has no tail: its held block is the
// last one. After Final the next message starts from the IV again.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"
#include "cryptolib/sym/kalyna/kalyna_block_cipher.h"
#include "cryptolib/sym/modes/block_modes.h"
#include "cryptolib/sym/modes/padding.h"

namespace cryptolib {

template <class C>
class T_DSTU7624_MAC : public TModeBase<C, T_DSTU7624_MAC<C>> {
 public:
  static constexpr uint32_t kMode = symcode::kModeCbc;
  static constexpr uint32_t B = C::kBlockSize;
  static constexpr bool kTraitB = true;

  T_DSTU7624_MAC() { this->routine_ = &T_DSTU7624_MAC::Absorb; }
  ~T_DSTU7624_MAC() {
    SecureWipe(chain_, B);
    SecureWipe(held_, B);
    SecureWipe(delta_, B);
    SecureWipe(start_, B);
  }

  // The cipher only ever encrypts; the delta is the encryption of zeros.
  int32_t SetKey(const uint8_t* key, uint32_t bits, bool encrypt) {
    const int32_t status =
        this->KeyCipher(key, bits, encrypt, true, &T_DSTU7624_MAC::Absorb, &T_DSTU7624_MAC::Absorb);
    if (status != kOk) return status;
    std::memset(delta_, 0, B);
    C::Forward(delta_, delta_);
    Restart();
    return kOk;
  }
  // The standard's MAC starts from zero (no IV, or an all-zero one).
  void LoadIV(const uint8_t* iv, uint32_t) {
    if (iv != nullptr) std::memcpy(start_, iv, B);
    else std::memset(start_, 0, B);
    Restart();
  }
  // Final never takes the block-mode path here (FinishCollected replaces it).
  void TransformTail(uint8_t*) {}

  void Absorb(uint8_t*, const uint8_t* in, uint32_t count) {
    if (count == 0) return;
    if (holding_) Chain(held_);
    for (uint32_t i = 0; i + 1 < count; ++i) Chain(in + size_t(B) * i);
    std::memcpy(held_, in + size_t(B) * (count - 1), B);
    holding_ = true;
  }

  // -6 for a tail of a block or more, a tail the padding type leaves short
  // of a block, and an empty message; nothing changes then.
  int32_t FinishCollected(uint8_t* out, uint32_t* outLength, const uint8_t* in, uint32_t length, uint32_t lastBits,
                          uint32_t padType, bool) {
    if (length >= B) return kBadLength;
    alignas(16) uint8_t last[B];
    if (length > 0 || padType > 8) {
      uint32_t padded = 0;
      const int32_t status = PadFinalBlock(B, false, last, &padded, in, length, lastBits, padType);
      if (status != kOk || padded < B) {
        SecureWipe(last, B);
        return status != kOk ? status : kBadLength;
      }
      if (holding_) Chain(held_);
    } else if (holding_) {
      std::memcpy(last, held_, B);
    } else {
      return kBadLength;
    }
    mode_detail::Xor(last, last, delta_, B);
    Chain(last);
    SecureWipe(last, B);
    std::memcpy(out, chain_, B);
    *outLength = B;
    Restart();
    return kOk;
  }

 private:
  void Chain(const uint8_t* block) {
    mode_detail::Xor(chain_, chain_, block, B);
    C::Forward(chain_, chain_);
  }
  void Restart() {
    std::memcpy(chain_, start_, B);
    SecureWipe(held_, B);
    holding_ = false;
  }

  alignas(16) uint8_t chain_[B] = {};
  alignas(16) uint8_t held_[B] = {};
  alignas(16) uint8_t delta_[B] = {};
  alignas(16) uint8_t start_[B] = {};
  bool holding_ = false;
};

}  // namespace cryptolib
