// The two ISymCipher modes over ChaCha20: the plain stream (mode 28) and the
// ChaCha20-Poly1305 AEAD of RFC 8439 section 2.8 (mode 41). Both take 64-byte
// blocks and a 12-byte nonce; both build their state from the key at SetIV,
// so SetIV needs the key first, and blocks before a SetIV under the current
// key are refused (-11).
//
// The AEAD refuses a null nonce (-6); every message needs its own
// SetIV (after a Final blocks are refused with -11); only padding type 0 (-8
// otherwise); a failed tag check wipes what that Final wrote and reports no
// output; tags are compared in constant time.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "cryptolib/common/constant_time.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"
#include "cryptolib/sym/chacha20/chacha20_core.h"
#include "cryptolib/sym/chacha20/chacha20_lanes.h"
#include "cryptolib/sym/chacha20/poly1305.h"
#include "cryptolib/sym/isym_cipher.h"
#include "cryptolib/sym/modes/padding.h"

namespace cryptolib {

// What the two modes share: key, direction and the started flag.
template <class C>
class TChaCha20ModeBase : public C {
 public:
  static constexpr bool kWholeBlocksOut = false;
  static constexpr bool kMasksLastByte = true;  // the common high-bit mask of the last byte
  static constexpr bool kIVNeedsKey = true;

  bool Encrypting() const { return encrypting_; }
  bool AcceptsTail() const { return true; }
  bool Started() const { return started_; }

 protected:
  // A refused key changes nothing.
  int32_t StoreKeyOf(const uint8_t* key, uint32_t bits, bool encrypt) {
    if (bits != 256) return kBadLength;
    C::StoreKey(key);
    encrypting_ = encrypt;
    started_ = false;
    return kOk;
  }

  bool encrypting_ = true;
  bool started_ = false;
};

template <class C>
class T_ChaCha20_CTR : public TChaCha20ModeBase<C> {
 public:
  static constexpr uint32_t kMode = symcode::kModeChaCha20;
  static constexpr bool kTraitA = false;
  static constexpr bool kTraitB = false;

  int32_t SetKey(const uint8_t* key, uint32_t bits, bool encrypt) { return this->StoreKeyOf(key, bits, encrypt); }

  // A 12-byte nonce, or none (size 0): the nonce held is kept and the counter restarts.
  int32_t CheckIV(const uint8_t* iv, uint32_t length) const {
    if ((iv != nullptr && length == C::kIVSize) || (iv == nullptr && length == 0)) return kOk;
    return kBadLength;
  }
  void LoadIV(const uint8_t* iv, uint32_t) {
    C::LoadState(iv, C::InitialCounter());
    this->started_ = true;
  }

  void ProcessBlocks(uint8_t* out, const uint8_t* in, uint32_t count) { C::CryptBlocks(out, in, count); }
  void TransformTail(uint8_t* block) { C::CryptBlock(block, block); }
};

template <class C>
class T_AEAD_ChaCha20_Poly1305 : public TChaCha20ModeBase<C> {
 public:
  static constexpr uint32_t kMode = symcode::kModeChaCha20Poly1305;
  static constexpr bool kTraitA = true;
  static constexpr bool kTraitB = true;
  static constexpr uint32_t kTagSize = 16;

  T_AEAD_ChaCha20_Poly1305() { this->SetInitialCounter(1); }

  int32_t SetKey(const uint8_t* key, uint32_t bits, bool encrypt) { return this->StoreKeyOf(key, bits, encrypt); }

  int32_t CheckIV(const uint8_t* iv, uint32_t length) const {
    return iv != nullptr && length == C::kIVSize ? kOk : kBadLength;
  }

  // Block 0 gives the one-time Poly1305 key; the additional data (parameter
  // 0) is authenticated and padded to 16 bytes; the data blocks start at the
  // initial counter (1 unless parameter 1 changed it).
  void LoadIV(const uint8_t* nonce, uint32_t) {
    poly_.Init();
    C::LoadState(nonce, 0);
    poly_.SetKey(C::NextKeystream(), 256);
    poly_.Update(C::AdditionalData(), static_cast<uint32_t>(C::AdditionalDataLength()));
    aadLength_ = C::AdditionalDataLength();
    PadTo16(aadLength_);
    C::LoadState(nullptr, C::InitialCounter());
    dataLength_ = 0;
    this->started_ = true;
  }

  // Where the processor runs ChaCha20 and Poly1305 in one pass (the AVX2
  // lanes with BMI2), that pass takes the groups of eight blocks; the rest
  // goes through the cipher and the MAC one after the other over runs of 64
  // blocks, so that Poly1305 reads the ciphertext while it is still in the
  // first-level cache (4 KiB in and 4 KiB out); decrypting hashes it before
  // out (possibly in) is written. With the AVX-512 forms, runs of 32 blocks
  // cost 3-4% more at 8 KiB (each run starts and ends the vector steps of
  // both), runs of 128 about 2% more.
  void ProcessBlocks(uint8_t* out, const uint8_t* in, uint32_t count) {
    const uint32_t hashed = OnePassBlocks(out, in, count);
    constexpr uint32_t kStep = 64;
    for (uint32_t done = hashed; done < count; done += kStep) {
      const uint32_t k = count - done < kStep ? count - done : kStep;
      const uint32_t at = 64 * done;
      if (this->encrypting_) {
        C::CryptBlocks(out + at, in + at, k);
        poly_.Update(out + at, 64 * k);
      } else {
        poly_.Update(in + at, 64 * k);
        C::CryptBlocks(out + at, in + at, k);
      }
    }
    dataLength_ += uint64_t(64) * count;
  }

  // Final never takes the stream path here (FinishCollected replaces it).
  void TransformTail(uint8_t*) {}

  // The last partial block, the two lengths and the tag. Encrypting writes
  // the tag after the data; decrypting reads it after the `length` bytes of
  // ciphertext. In the MAC category the input is less than one block.
  int32_t FinishCollected(uint8_t* out, uint32_t* outLength, const uint8_t* in, uint32_t length, uint32_t lastBits,
                          uint32_t padType, bool mac) {
    if (padType != 0) return kBadValue;
    if (!this->encrypting_ && in == nullptr) return kNullPointer;  // the tag follows the ciphertext
    if (mac && length >= 64) return kBadLength;
    const uint32_t whole = mac ? 0 : length - length % 64;
    const uint32_t tail = length - whole;
    if (whole > 0) ProcessBlocks(out, in, whole / 64);

    // A keystream block only for a partial last block: on whole blocks it
    // would be a block's rounds spent for nothing on every message.
    if (tail > 0) {
      alignas(16) uint8_t block[64] = {};
      std::memcpy(block, in + whole, tail);
      if (!this->encrypting_) poly_.Update(block, tail);
      const uint8_t* k = C::NextKeystream();
      for (uint32_t i = 0; i < tail; ++i) block[i] ^= k[i];
      block[tail - 1] &= kLastBitsMask[lastBits];
      if (this->encrypting_) poly_.Update(block, tail);
      std::memcpy(out + whole, block, tail);
      SecureWipe(block, sizeof block);
      dataLength_ += tail;
    }

    uint8_t tag[kTagSize];
    MakeTag(tag);
    this->started_ = false;
    if (this->encrypting_) {
      std::memcpy(out + length, tag, kTagSize);
      *outLength = length + kTagSize;
      SecureWipe(tag, sizeof tag);
      return kOk;
    }
    const bool match = ConstantTimeEqual(tag, in + length, kTagSize);
    SecureWipe(tag, sizeof tag);
    if (!match) {
      SecureWipe(out, length);
      *outLength = 0;
      return kCheckFailed;
    }
    *outLength = length;
    return kOk;
  }

  // The output is the data as it stands.
  int32_t RemoveFraming(uint32_t* outLength, uint32_t* lastBits, uint8_t*, uint32_t length, uint32_t) {
    if (outLength == nullptr || lastBits == nullptr) return kNullPointer;
    *outLength = length;
    *lastBits = 8;
    return kOk;
  }

 private:
  // The one pass over the first groups of eight of `count` blocks, from 16
  // blocks on: Poly1305's steps on the integer units beside ChaCha20's
  // vector rounds. Decrypting, each group hashes its own ciphertext before
  // writing its output; encrypting, each hashes the output of the one before
  // (the first group alone, the last group's output hashed after). Returns
  // the blocks done, 0 where the pass does not run.
  uint32_t OnePassBlocks(uint8_t* out, const uint8_t* in, uint32_t count) {
    if (count < 16 || !ChaCha20HashingLanesInUse()) return 0;
    if (!this->encrypting_) return C::CryptBlocksHashing(out, in, count, poly_.OneBlockSteps(), in);
    C::CryptBlocks(out, in, 8);
    const uint32_t done = 8 + C::CryptBlocksHashing(out + 512, in + 512, count - 8, poly_.OneBlockSteps(), out);
    poly_.Update(out + 64 * (done - 8), 512);
    return done;
  }

  void PadTo16(uint64_t n) {
    static constexpr uint8_t kZeros[16] = {};
    poly_.Update(kZeros, static_cast<uint32_t>((16 - n % 16) % 16));
  }

  // Pads the ciphertext, adds both lengths (64-bit little-endian) and finishes Poly1305.
  void MakeTag(uint8_t* tag) {
    PadTo16(dataLength_);
    uint8_t lengths[16];
    for (int i = 0; i < 8; ++i) {
      lengths[i] = static_cast<uint8_t>(aadLength_ >> (8 * i));
      lengths[8 + i] = static_cast<uint8_t>(dataLength_ >> (8 * i));
    }
    poly_.Update(lengths, 16);
    poly_.Final(tag);
  }

  CPoly1305 poly_;
  uint64_t aadLength_ = 0;  // the additional data authenticated at SetIV
  uint64_t dataLength_ = 0;
};

}  // namespace cryptolib
