// The Kalyna core as the mode templates see it: byte blocks in and out, and
// the decryption keys prepared once, when keyed for decryption.
#pragma once

#include <cstdint>

#include "cryptolib/common/status.h"
#include "cryptolib/sym/kalyna/kalyna_core.h"
#include "cryptolib/sym/modes/block_ciphers.h"

namespace cryptolib {

template <uint32_t BlockBits, uint32_t KeyBits, uint32_t Rounds>
class KalynaBlockCipher : public TDSTU76242014<BlockBits, KeyBits, Rounds>, public NoCipherParams {
  using Core = TDSTU76242014<BlockBits, KeyBits, Rounds>;

 public:
  using NoCipherParams::kParamCount;

  // A refused key leaves the schedule and its form as they were.
  int32_t SetKey(const uint8_t* key, uint32_t bits, bool forEncryption) {
    const int32_t status = Core::SetKey(key, bits, forEncryption ? 1 : 0);
    if (status == kOk && !forEncryption) this->PrepareDecryptionKeys();
    return status;
  }
  uint32_t KeyBytes() const { return Core::kKeyBytes; }

  void Forward(const uint8_t* in, uint8_t* out) { this->EncryptBlocks(out, in, 1); }
  void Backward(const uint8_t* in, uint8_t* out) { this->DecryptBlocks(out, in, 1); }
};

using Kalyna128_128 = KalynaBlockCipher<128, 128, 10>;
using Kalyna128_256 = KalynaBlockCipher<128, 256, 14>;
using Kalyna256_256 = KalynaBlockCipher<256, 256, 14>;
using Kalyna256_512 = KalynaBlockCipher<256, 512, 18>;
using Kalyna512_512 = KalynaBlockCipher<512, 512, 18>;

}  // namespace cryptolib
