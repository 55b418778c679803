// GCM (NIST SP 800-38D) over a 128-bit block cipher: a 32-bit counter for
// the keystream and GHASH, multiplication by H = E_K(0^128) in GF(2^128), over
// the additional data (AES parameter 1) and the ciphertext. Final appends the
// tag (encrypting) or checks the one that ends its input (decrypting).
//
// Guards: tag lengths 4, 8 and 12 to 16 only, checked at SetParam; a null or
// empty IV is refused (-6); every message needs its own SetIV (blocks after a Final, or
// before any SetIV under the current key, are refused with -11); a decrypting
// Final shorter than the tag is -6; a failed tag check wipes what that Final
// wrote and reports no output. Tags are compared in constant time.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/common/constant_time.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"
#include "cryptolib/sym/modes/block_modes.h"
#include "cryptolib/sym/modes/gcm_aesni.h"
#include "cryptolib/sym/modes/gcm_clmul.h"
#include "cryptolib/sym/modes/padding.h"

namespace cryptolib {

// A cipher that may run on AES-NI, with its expanded encryption schedule in
// view: GCM then runs the fused counter and GHASH pass of gcm_aesni.h.
template <class C>
concept AesNiScheduleCipher = requires(const C& c) {
  { c.UsesHardware() } -> std::same_as<bool>;
  { c.roundKeys_ } -> std::convertible_to<const uint32_t*>;
  C::kRounds;
};

template <class C>
class T_GCM : public TModeBase<C, T_GCM<C>> {
  static_assert(C::kBlockSize == 16, "GCM runs over 128-bit blocks");

 public:
  static constexpr uint32_t kMode = symcode::kModeGcm;
  static constexpr uint32_t B = 16;
  // H comes from the key: SetIV needs the key first.
  static constexpr bool kIVNeedsKey = true;

  T_GCM() { this->routine_ = &T_GCM::EncryptBlocks; }
  ~T_GCM() {
    ghash_.Wipe();
    SecureWipe(&clmulKey_, sizeof clmulKey_);
    SecureWipe(h_, B);
    SecureWipe(j0_, B);
    SecureWipe(counterBlock_, B);
    SecureWipe(keystream_, sizeof keystream_);
    SecureWipe(x_, B);
    counter_ = 0;
  }

  static bool TagLengthAllowed(uint32_t t) { return t == 4 || t == 8 || (t >= 12 && t <= 16); }

  // The AES parameters, with the tag length (index 3) limited to the lengths
  // SP 800-38D allows.
  int32_t SetParamValue(uint32_t index, const void* data, uint32_t size, uint32_t format) {
    if (index == 3 && data != nullptr && size == 4 && !TagLengthAllowed(LoadLe32(static_cast<const uint8_t*>(data))))
      return kBadLength;
    return C::SetParamValue(index, data, size, format);
  }

  // The cipher runs forwards in both directions. A new key needs a new IV.
  int32_t SetKey(const uint8_t* key, uint32_t bits, bool encrypt) {
    const int32_t status = this->KeyCipher(key, bits, encrypt, true, &T_GCM::EncryptBlocks, &T_GCM::DecryptBlocks);
    if (status == kOk) started_ = false;
    return status;
  }
  bool Started() const { return started_; }

  // Any IV of at least one byte; 12 bytes take the direct path.
  int32_t CheckIV(const uint8_t* iv, uint32_t length) const {
    return iv == nullptr || length == 0 ? kBadLength : kOk;
  }

  // Starts a message: H and its table from the current key, J0, the counter,
  // the lengths and the GHASH of the additional data.
  void LoadIV(const uint8_t* iv, uint32_t n) {
    std::memset(h_, 0, B);
    C::Forward(h_, h_);
    if (clmul_) GhashClmulInit(clmulKey_, h_);
    else ghash_.Init(h_);
    if (n == 12) {
      std::memcpy(j0_, iv, 12);
      StoreBe32(j0_ + 12, 1);
    } else {
      std::memset(j0_, 0, B);
      Absorb(j0_, iv, n);
      AbsorbLengths(j0_, 0, uint64_t(n) * 8);
    }
    Restart();
    std::memset(x_, 0, B);
    Absorb(x_, this->paramBytes_, this->paramBytesLength_);
    started_ = true;
  }

  void EncryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count) {
    if (FusedBlocks(out, in, count)) return;
    for (uint32_t done = 0; done < count;) {
      const uint32_t k = count - done < kBatch ? count - done : kBatch;
      NextKeystream(k);
      mode_detail::Xor(out + B * done, in + B * done, keystream_, B * k);
      HashBlocks(x_, out + B * done, k);
      done += k;
    }
  }
  void DecryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count) {
    if (FusedBlocks(out, in, count)) return;
    for (uint32_t done = 0; done < count;) {
      const uint32_t k = count - done < kBatch ? count - done : kBatch;
      NextKeystream(k);
      // Hashed before the output is written: out may be in.
      HashBlocks(x_, in + B * done, k);
      mode_detail::Xor(out + B * done, in + B * done, keystream_, B * k);
      done += k;
    }
  }

  // Final never takes the block-mode path here (FinishCollected replaces it).
  void TransformTail(uint8_t*) {}

  // The last data bytes, the length block and the tag. Padding types other
  // than 0 are refused (-8): GCM's output is exactly as long as its input.
  // In the MAC category the input holds at most one block of data.
  int32_t FinishCollected(uint8_t* out, uint32_t* outLength, const uint8_t* in, uint32_t length, uint32_t lastBits,
                          uint32_t padType, bool mac) {
    if (padType != 0) return kBadValue;
    const uint32_t t = this->paramTagLength_;
    if (!this->encrypting_ && length < t) return kBadLength;
    const uint32_t data = this->encrypting_ ? length : length - t;
    if (mac && data > B) return kBadLength;
    const uint32_t whole = mac ? 0 : data - data % B;
    const uint32_t tail = data - whole;

    if (whole > 0) this->ProcessBlocks(out, in, whole / B);
    if (tail > 0) CryptTail(out + whole, in + whole, tail, lastBits);
    alignas(16) uint8_t tag[B];
    MakeTag(tag);
    started_ = false;

    if (this->encrypting_) {
      std::memcpy(out + data, tag, t);
      *outLength = data + t;
      SecureWipe(tag, B);
      return kOk;
    }
    const bool match = ConstantTimeEqual(tag, in + data, t);
    SecureWipe(tag, B);
    if (!match) {
      SecureWipe(out, data);
      *outLength = 0;
      return kCheckFailed;
    }
    *outLength = data;
    return kOk;
  }

  // GCM's output is the ciphertext or plaintext as it stands.
  int32_t RemoveFraming(uint32_t* outLength, uint32_t*, uint8_t*, uint32_t length, uint32_t) {
    if (outLength == nullptr) return kNullPointer;
    *outLength = length;
    return kOk;
  }

 private:
  static uint32_t LoadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
  }
  static void StoreBe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  }
  static void StoreBe64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (56 - 8 * i));
  }

  static constexpr uint32_t kBatch = 8;  // keystream blocks made at once

  // x = x * H: the carry-less multiply instruction where there is one, else the table.
  void MultiplyByH(uint8_t* x) {
    if (clmul_) GhashClmulMultiply(x, h_);
    else ghash_.Multiply(x);
  }

  // acc = GHASH_H(acc, count whole blocks): four blocks a reduction with the
  // instruction, one table multiplication a block without it.
  void HashBlocks(uint8_t* acc, const uint8_t* data, uint64_t count) {
    if (clmul_) {
      GhashClmulBlocks(acc, clmulKey_, data, count);
      return;
    }
    for (; count > 0; --count, data += B) {
      mode_detail::Xor(acc, acc, data, B);
      ghash_.Multiply(acc);
    }
  }

  // acc = GHASH_H(acc, data zero-padded to whole blocks).
  void Absorb(uint8_t* acc, const uint8_t* data, uint64_t n) {
    HashBlocks(acc, data, n / B);
    data += n - n % B;
    n %= B;
    if (n > 0) {
      mode_detail::Xor(acc, acc, data, static_cast<uint32_t>(n));
      MultiplyByH(acc);
    }
  }
  // acc = (acc XOR ([a]_64 || [b]_64)) * H, both big-endian.
  void AbsorbLengths(uint8_t* acc, uint64_t a, uint64_t b) {
    uint8_t block[B];
    StoreBe64(block, a);
    StoreBe64(block + 8, b);
    mode_detail::Xor(acc, acc, block, B);
    MultiplyByH(acc);
  }

  // Counter block = J0, counter = its last word, no data counted yet.
  void Restart() {
    std::memcpy(counterBlock_, j0_, B);
    counter_ = (uint32_t(j0_[12]) << 24) | (uint32_t(j0_[13]) << 16) | (uint32_t(j0_[14]) << 8) | j0_[15];
    dataLength_ = 0;
    aadLength_ = this->paramBytesLength_;
  }

  // The whole blocks in one pass of AES-NI and the carry-less multiply where
  // both are in force; false (nothing done) otherwise.
  bool FusedBlocks(uint8_t* out, const uint8_t* in, uint32_t count) {
    if constexpr (AesNiScheduleCipher<C>) {
      if (!clmul_ || !C::UsesHardware()) return false;
      alignas(16) uint8_t first[B];
      std::memcpy(first, counterBlock_, 12);
      StoreBe32(first + 12, counter_ + 1);
      const auto pass = this->encrypting_ ? &GcmAesNiEncrypt : &GcmAesNiDecrypt;
      pass(this->roundKeys_, C::kRounds, first, clmulKey_, x_, in, out, count, GcmAesFastestWidth());
      counter_ += count;
      StoreBe32(counterBlock_ + 12, counter_);
      dataLength_ += uint64_t(B) * count;
      return true;
    }
    return false;
  }

  // k blocks of keystream: inc32 of the counter block before each, then their
  // encryption (several blocks in flight where the cipher offers it).
  void NextKeystream(uint32_t k) {
    // Each block is built in place: copying the whole counter block right
    // after a narrow store into it would stall on store forwarding.
    for (uint32_t i = 0; i < k; ++i) {
      ++counter_;
      std::memcpy(keystream_ + B * i, counterBlock_, 12);
      StoreBe32(keystream_ + B * i + 12, counter_);
    }
    StoreBe32(counterBlock_ + 12, counter_);
    dataLength_ += uint64_t(B) * k;
    if constexpr (ManyBlockCipher<C>) {
      if (C::EncryptEcbMany(keystream_, keystream_, k)) return;
    }
    for (uint32_t i = 0; i < k; ++i) C::Forward(keystream_ + B * i, keystream_ + B * i);
  }

  // A last partial block of r bytes: the unused low bits of the last byte are
  // cleared (lastBits) in the output and in what GHASH reads.
  void CryptTail(uint8_t* out, const uint8_t* in, uint32_t r, uint32_t lastBits) {
    alignas(16) uint8_t block[B] = {};
    std::memcpy(block, in, r);
    NextKeystream(1);
    dataLength_ -= B - r;
    if (this->encrypting_) {
      mode_detail::Xor(block, block, keystream_, r);
      block[r - 1] &= kLastBitsMask[lastBits];
      mode_detail::Xor(x_, x_, block, B);
      MultiplyByH(x_);
    } else {
      mode_detail::Xor(x_, x_, block, B);
      MultiplyByH(x_);
      mode_detail::Xor(block, block, keystream_, r);
      block[r - 1] &= kLastBitsMask[lastBits];
    }
    std::memcpy(out, block, r);
    SecureWipe(block, B);
  }

  // The length block, then tag = GHASH XOR E_K(J0); the counter is back at J0.
  void MakeTag(uint8_t* tag) {
    AbsorbLengths(x_, aadLength_ * 8, dataLength_ * 8);
    Restart();
    C::Forward(j0_, tag);
    mode_detail::Xor(tag, tag, x_, B);
  }

  CAesImpl::tagGCM_STATE_t ghash_;  // the table, built only for the portable path
  GhashClmulKey clmulKey_ = {};  // the powers of H, only for the instruction path
  const bool clmul_ = GhashClmulInUse();
  alignas(16) uint8_t h_[B] = {};
  alignas(16) uint8_t j0_[B] = {};
  alignas(16) uint8_t counterBlock_[B] = {};
  alignas(16) uint8_t keystream_[B * kBatch] = {};
  alignas(16) uint8_t x_[B] = {};
  uint32_t counter_ = 0;
  uint64_t aadLength_ = 0;
  uint64_t dataLength_ = 0;
  bool started_ = false;
};

}  // namespace cryptolib
