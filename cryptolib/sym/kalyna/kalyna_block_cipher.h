// The Kalyna core as the mode templates see it: byte blocks in and out, and
// the decryption keys prepared once, when keyed for decryption.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/common/secure_wipe.h"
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

  // Many-block entries (see ManyBlockCipher in block_modes.h): the row
  // registers take many blocks at once, so the modes whose blocks are
  // independent hand them over together; false, doing nothing, on the tables.
  bool EncryptEcbMany(const uint8_t* in, uint8_t* out, uint32_t count) {
    if (this->UsesVectorPath()) this->EncryptBlocks(out, in, count);
    return this->UsesVectorPath();
  }
  bool DecryptEcbMany(const uint8_t* in, uint8_t* out, uint32_t count) {
    if (this->UsesVectorPath()) this->DecryptBlocks(out, in, count);
    return this->UsesVectorPath();
  }
  bool EncryptCbcMany(uint8_t*, const uint8_t*, uint8_t*, uint32_t) { return false; }
  // Decrypts a run of blocks together, then chains them; out may be in.
  bool DecryptCbcMany(uint8_t* chain, const uint8_t* in, uint8_t* out, uint32_t count) {
    if (!this->UsesVectorPath()) return false;
    constexpr uint32_t B = Core::kBlockSize, kRun = 1024 / B;
    alignas(16) uint8_t cipher[kRun * B];
    for (uint32_t done = 0; done < count;) {
      const uint32_t n = count - done < kRun ? count - done : kRun;
      std::memcpy(cipher, in + B * done, B * n);
      this->DecryptBlocks(out + B * done, cipher, n);
      for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* previous = i == 0 ? chain : cipher + B * (i - 1);
        for (uint32_t j = 0; j < B; ++j) out[B * (done + i) + j] ^= previous[j];
      }
      std::memcpy(chain, cipher + B * (n - 1), B);
      done += n;
    }
    SecureWipe(cipher, sizeof cipher);
    return true;
  }
  bool CtrMany(uint8_t*, const uint8_t*, uint8_t*, uint32_t) { return false; }
};

using Kalyna128_128 = KalynaBlockCipher<128, 128, 10>;
using Kalyna128_256 = KalynaBlockCipher<128, 256, 14>;
using Kalyna256_256 = KalynaBlockCipher<256, 256, 14>;
using Kalyna256_512 = KalynaBlockCipher<256, 512, 18>;
using Kalyna512_512 = KalynaBlockCipher<512, 512, 18>;

}  // namespace cryptolib
