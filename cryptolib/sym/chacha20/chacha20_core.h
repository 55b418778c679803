// The folder sym/chacha20: ChaCha20, Poly1305 and their AEAD (RFC 8439): the
// portable core (this header), its multi-block lanes, the modes and the authenticator.
// Relies on sym, sym/modes and common.
//
// ChaCha20 (RFC 8439 section 2.3): a 256-bit key, a 96-bit nonce and a 32-bit
// block counter in the 16-word input block; each 64-byte block of keystream
// is twenty rounds over that block plus the block itself, and steps the
// counter (modulo 2^32, the nonce untouched).
#pragma once

#include <cstdint>

#include "cryptolib/common/mem_aligner.h"

namespace cryptolib {

struct Poly1305Accumulator;

template <uint32_t KeyBits>
class TChaCha20 : public TMemAligner<16> {
  static_assert(KeyBits == 256, "ChaCha20 takes 256-bit keys");

 public:
  static constexpr uint32_t kBlockSize = 64;
  static constexpr uint32_t kIVSize = 12;
  static constexpr uint32_t kKeyBytes = 32;
  static constexpr uint32_t kMinKeyBits = 256, kMaxKeyBits = 256, kKeyStepBits = 0;
  static constexpr uint32_t kParamCount = 2;  // 0 the additional data, 1 the initial counter

  TChaCha20() = default;
  TChaCha20(const TChaCha20&) = delete;
  TChaCha20& operator=(const TChaCha20&) = delete;
  ~TChaCha20();

  uint32_t KeyBytes() const { return kKeyBytes; }
  void StoreKey(const uint8_t* key);

  // Parameter 0: the additional data (any length, also 0); parameter 1: the
  // initial block counter, up to four little-endian bytes (fewer are
  // zero-extended). Null data -14, a counter of more than 4 bytes -6.
  int32_t SetParamValue(uint32_t index, const void* data, uint32_t size, uint32_t format);
  // The parameters cannot be read back (-33).
  int32_t GetParamValue(uint32_t index, void*, uint32_t*, uint32_t*);

  // Words 0-11 from the constants and the key, the nonce words from nonce
  // (kept when null), word 12 = counter.
  void LoadState(const uint8_t* nonce, uint32_t counter);
  // destination = source XOR the next keystream block; they may be the same.
  void CryptBlock(uint8_t* destination, const uint8_t* source);
  // The same for `count` blocks, several at once in vector registers where
  // the processor allows (chacha20_lanes.h).
  void CryptBlocks(uint8_t* destination, const uint8_t* source, uint32_t count);
  // The same for the first whole groups of eight of `count` blocks where
  // ChaCha20HashingLanesInUse(), with Poly1305's one-block steps on mac over
  // 64 bytes a block from macData on in the same pass; returns the blocks
  // done (0 elsewhere).
  uint32_t CryptBlocksHashing(uint8_t* destination, const uint8_t* source, uint32_t count, Poly1305Accumulator& mac,
                              const uint8_t* macData);
  // The next keystream block itself.
  const uint8_t* NextKeystream();

  const uint8_t* AdditionalData() const { return aad_; }
  uint64_t AdditionalDataLength() const { return aadLength_; }
  uint32_t InitialCounter() const { return initialCounter_; }

 protected:
  void SetInitialCounter(uint32_t c) { initialCounter_ = c; }

 private:
  void FreeAdditionalData();

  uint8_t key_[32] = {};
  uint32_t state_[16] = {};
  alignas(16) uint8_t keystream_[64] = {};
  uint8_t* aad_ = nullptr;
  uint64_t aadLength_ = 0;
  uint32_t initialCounter_ = 0;
};

extern template class TChaCha20<256>;

}  // namespace cryptolib
