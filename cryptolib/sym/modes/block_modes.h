// The folder sym/modes: the generic block-cipher modes (ECB, CBC, CFB, OFB, CTR,
// CCM, GCM; this header) over the ciphers without modes of their own, padding,
// and GCM's carry-less paths. Relies on sym, sym/aes, sym/des and common.
//
// The classic modes ECB, CBC, CFB (full-block segment), OFB and CTR over any
// block cipher in the form block_ciphers.h gives them (the Kalyna and GOST
// 28147-89 adapters live beside their cores), and the counter half of CCM
// over AES.
//
// Every mode starts from zeroed registers, so processing before the first
// SetIV is defined. The block routine of the direction is chosen at SetKey.
#pragma once

#include <concepts>
#include <cstdint>
#include <cstring>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"
#include "cryptolib/sym/isym_cipher.h"
#include "cryptolib/sym/modes/block_ciphers.h"

namespace cryptolib {

namespace mode_detail {
// Eight bytes a step; out may be a or b (each word is read before it is written).
inline void Xor(uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t n) {
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    x ^= y;
    std::memcpy(out + i, &x, 8);
  }
  for (; i < n; ++i) out[i] = static_cast<uint8_t>(a[i] ^ b[i]);
}
}  // namespace mode_detail

// A cipher with many-block entries (AES) keeps several blocks in flight. Each
// entry answers false when no faster path is in force; the mode then runs its
// own loop over the single-block operations.
template <class C>
concept ManyBlockCipher = requires(C c, uint8_t* p, const uint8_t* q, uint32_t n) {
  { c.EncryptEcbMany(q, p, n) } -> std::same_as<bool>;
  { c.DecryptEcbMany(q, p, n) } -> std::same_as<bool>;
  { c.EncryptCbcMany(p, q, p, n) } -> std::same_as<bool>;
  { c.DecryptCbcMany(p, q, p, n) } -> std::same_as<bool>;
  { c.CtrMany(p, q, p, n) } -> std::same_as<bool>;
};

// A cipher that may run CFB encryption's chain itself (GOST 28147 in its
// permute form); false sends the mode to its own loop.
template <class C>
concept CfbEncryptManyCipher = requires(C c, uint8_t* p, const uint8_t* q, uint32_t n) {
  { c.EncryptCfbMany(p, q, p, n) } -> std::same_as<bool>;
};

// What every mode shares: the cipher, the direction flag and the routine.
template <class C, class Derived>
class TModeBase : public C {
 public:
  static constexpr uint32_t kBlockSize = C::kBlockSize;
  static constexpr uint32_t kIVSize = C::kBlockSize;
  static constexpr bool kTraitA = false;
  static constexpr bool kTraitB = false;
  static constexpr bool kMasksLastByte = true;  // stream modes clear unused bits of the last byte
  static constexpr bool kWholeBlocksOut = false;  // ECB and CBC: every output block is whole
  static constexpr bool kIVNeedsKey = false;
  using Routine = void (Derived::*)(uint8_t*, const uint8_t*, uint32_t);

  bool Encrypting() const { return encrypting_; }
  void ProcessBlocks(uint8_t* out, const uint8_t* in, uint32_t count) {
    (static_cast<Derived*>(this)->*routine_)(out, in, count);
  }
  // A tail is transformed while decrypting only by the stream modes.
  bool AcceptsTail() const { return true; }

  // The IV size rule: V bytes, or none (all zero) with length 0.
  int32_t CheckIV(const uint8_t* iv, uint32_t length) const {
    if ((iv != nullptr && length == kIVSize) || (iv == nullptr && length == 0)) return kOk;
    return kBadLength;
  }

 protected:
  // Keys the cipher first, so a refused key leaves direction and routine alone.
  int32_t KeyCipher(const uint8_t* key, uint32_t bits, bool encrypt, bool scheduleForEncrypt, Routine enc,
                    Routine dec) {
    const int32_t status = C::SetKey(key, bits, scheduleForEncrypt);
    if (status != kOk) return status;
    encrypting_ = encrypt;
    routine_ = encrypt ? enc : dec;
    return kOk;
  }

  bool encrypting_ = true;
  Routine routine_ = nullptr;
};

template <class C>
class T_ECB : public TModeBase<C, T_ECB<C>> {
 public:
  static constexpr uint32_t kMode = symcode::kModeEcb;
  static constexpr bool kMasksLastByte = false;
  static constexpr bool kWholeBlocksOut = true;
  static constexpr uint32_t B = C::kBlockSize;

  T_ECB() { this->routine_ = &T_ECB::EncryptBlocks; }

  int32_t SetKey(const uint8_t* key, uint32_t bits, bool encrypt) {
    return this->KeyCipher(key, bits, encrypt, encrypt, &T_ECB::EncryptBlocks, &T_ECB::DecryptBlocks);
  }
  void LoadIV(const uint8_t*, uint32_t) {}
  bool AcceptsTail() const { return this->encrypting_; }
  void TransformTail(uint8_t* t) { C::Forward(t, t); }

  void EncryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count) {
    if constexpr (ManyBlockCipher<C>) {
      if (C::EncryptEcbMany(in, out, count)) return;
    }
    for (uint32_t i = 0; i < count; ++i) C::Forward(in + B * i, out + B * i);
  }
  void DecryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count) {
    if constexpr (ManyBlockCipher<C>) {
      if (C::DecryptEcbMany(in, out, count)) return;
    }
    for (uint32_t i = 0; i < count; ++i) C::Backward(in + B * i, out + B * i);
  }
};

template <class C>
class T_CBC : public TModeBase<C, T_CBC<C>> {
 public:
  static constexpr uint32_t kMode = symcode::kModeCbc;
  static constexpr bool kTraitB = true;
  static constexpr bool kMasksLastByte = false;
  static constexpr bool kWholeBlocksOut = true;
  static constexpr uint32_t B = C::kBlockSize;

  T_CBC() { this->routine_ = &T_CBC::EncryptBlocks; }
  ~T_CBC() {
    SecureWipe(register_, B);
    SecureWipe(chain_, B);
  }

  int32_t SetKey(const uint8_t* key, uint32_t bits, bool encrypt) {
    return this->KeyCipher(key, bits, encrypt, encrypt, &T_CBC::EncryptBlocks, &T_CBC::DecryptBlocks);
  }
  void LoadIV(const uint8_t* iv, uint32_t) {
    if (iv != nullptr) {
      std::memcpy(register_, iv, B);
      std::memcpy(chain_, iv, B);
    } else {
      std::memset(register_, 0, B);
      std::memset(chain_, 0, B);
    }
  }
  bool AcceptsTail() const { return this->encrypting_; }
  void TransformTail(uint8_t* t) {
    mode_detail::Xor(register_, register_, t, B);
    C::Forward(register_, register_);
    std::memcpy(t, register_, B);
  }

  void EncryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count) {
    if constexpr (ManyBlockCipher<C>) {
      if (C::EncryptCbcMany(register_, in, out, count)) return;
    }
    for (uint32_t i = 0; i < count; ++i) {
      mode_detail::Xor(register_, register_, in + B * i, B);
      C::Forward(register_, register_);
      std::memcpy(out + B * i, register_, B);
    }
  }
  void DecryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count) {
    if constexpr (ManyBlockCipher<C>) {
      if (C::DecryptCbcMany(chain_, in, out, count)) return;
    }
    uint8_t c[B];
    for (uint32_t i = 0; i < count; ++i) {
      std::memcpy(c, in + B * i, B);
      C::Backward(c, register_);
      mode_detail::Xor(out + B * i, register_, chain_, B);
      std::memcpy(chain_, c, B);
    }
    SecureWipe(c, B);
  }

 private:
  alignas(16) uint8_t register_[B] = {};
  alignas(16) uint8_t chain_[B] = {};
};

template <class C>
class T_CFB : public TModeBase<C, T_CFB<C>> {
 public:
  static constexpr uint32_t kMode = symcode::kModeCfb;
  static constexpr uint32_t B = C::kBlockSize;

  T_CFB() { this->routine_ = &T_CFB::EncryptBlocks; }
  ~T_CFB() { SecureWipe(register_, B); }

  // The cipher runs forwards in both directions.
  int32_t SetKey(const uint8_t* key, uint32_t bits, bool encrypt) {
    return this->KeyCipher(key, bits, encrypt, true, &T_CFB::EncryptBlocks, &T_CFB::DecryptBlocks);
  }
  void LoadIV(const uint8_t* iv, uint32_t) {
    if (iv != nullptr) std::memcpy(register_, iv, B);
    else std::memset(register_, 0, B);
  }
  void TransformTail(uint8_t* t) {
    C::Forward(register_, register_);
    mode_detail::Xor(t, t, register_, B);
    std::memcpy(register_, t, B);
  }

  void EncryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count) {
    if constexpr (CfbEncryptManyCipher<C>) {
      if (C::EncryptCfbMany(register_, in, out, count)) return;
    }
    for (uint32_t i = 0; i < count; ++i) {
      C::Forward(register_, register_);
      mode_detail::Xor(register_, register_, in + B * i, B);
      std::memcpy(out + B * i, register_, B);
    }
  }
  void DecryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count) {
    uint8_t c[B];
    for (uint32_t i = 0; i < count; ++i) {
      std::memcpy(c, in + B * i, B);
      C::Forward(register_, register_);
      mode_detail::Xor(out + B * i, register_, c, B);
      std::memcpy(register_, c, B);
    }
    SecureWipe(c, B);
  }

 private:
  alignas(16) uint8_t register_[B] = {};
};

template <class C>
class T_OFB : public TModeBase<C, T_OFB<C>> {
  using Base = TModeBase<C, T_OFB<C>>;

 public:
  static constexpr uint32_t kMode = symcode::kModeOfb;
  static constexpr uint32_t B = C::kBlockSize;

  T_OFB() { this->routine_ = &T_OFB::CryptBlocks; }
  ~T_OFB() { SecureWipe(register_, B); }

  int32_t SetKey(const uint8_t* key, uint32_t bits, bool encrypt) {
    return this->KeyCipher(key, bits, encrypt, true, &T_OFB::CryptBlocks, &T_OFB::CryptBlocks);
  }
  // OFB has no meaningful all-zero default: the null IV is refused.
  int32_t CheckIV(const uint8_t* iv, uint32_t length) const {
    const int32_t status = Base::CheckIV(iv, length);
    if (status != kOk) return status;
    return iv == nullptr ? kNullPointer : kOk;
  }
  void LoadIV(const uint8_t* iv, uint32_t) { std::memcpy(register_, iv, B); }
  void TransformTail(uint8_t* t) {
    C::Forward(register_, register_);
    mode_detail::Xor(t, t, register_, B);
  }

  void CryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      C::Forward(register_, register_);
      mode_detail::Xor(out + B * i, in + B * i, register_, B);
    }
  }

 private:
  alignas(16) uint8_t register_[B] = {};
};

// SP 800-38A counter: the last 64 bits of the counter block count, big-endian;
// a wrap does not carry into the bytes before them.
template <class C>
class T_CTR : public TModeBase<C, T_CTR<C>> {
 public:
  static constexpr uint32_t kMode = symcode::kModeCtr;
  static constexpr uint32_t B = C::kBlockSize;

  T_CTR() { this->routine_ = &T_CTR::CryptBlocks; }
  ~T_CTR() {
    SecureWipe(counterBlock_, B);
    SecureWipe(keystream_, B);
    counter_ = 0;
  }

  int32_t SetKey(const uint8_t* key, uint32_t bits, bool encrypt) {
    return this->KeyCipher(key, bits, encrypt, true, &T_CTR::CryptBlocks, &T_CTR::CryptBlocks);
  }
  void LoadIV(const uint8_t* iv, uint32_t) {
    if (iv != nullptr) std::memcpy(counterBlock_, iv, B);
    else std::memset(counterBlock_, 0, B);
    LoadCounterFromBlock();
  }
  void TransformTail(uint8_t* t) {
    NextKeystream();
    mode_detail::Xor(t, t, keystream_, B);
  }

  void CryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count) {
    if constexpr (ManyBlockCipher<C>) {
      if (C::CtrMany(counterBlock_, in, out, count)) {
        LoadCounterFromBlock();
        return;
      }
    }
    for (uint32_t i = 0; i < count; ++i) {
      NextKeystream();
      mode_detail::Xor(out + B * i, in + B * i, keystream_, B);
    }
  }

 protected:
  void LoadCounterFromBlock() {
    counter_ = 0;
    for (uint32_t i = B - 8; i < B; ++i) counter_ = (counter_ << 8) | counterBlock_[i];
  }
  void NextKeystream() {
    C::Forward(counterBlock_, keystream_);
    ++counter_;
    for (uint32_t i = 0; i < 8; ++i) counterBlock_[B - 1 - i] = static_cast<uint8_t>(counter_ >> (8 * i));
  }

  alignas(16) uint8_t counterBlock_[B] = {};
  uint64_t counter_ = 0;
  alignas(16) uint8_t keystream_[B] = {};
};

// The counter half of CCM (SP 800-38C): counter blocks A_i formatted from a
// 7- to 13-byte nonce. No tag: this is not authenticated encryption.
template <class C>
class T_CCM_CTR : public T_CTR<C> {
 public:
  static constexpr uint32_t kMode = symcode::kModeCcm;
  static constexpr uint32_t kMinNonce = 7;
  static constexpr uint32_t kMaxNonce = 13;

  int32_t CheckIV(const uint8_t* nonce, uint32_t n) const {
    if (nonce == nullptr) return kNullPointer;
    if (n < kMinNonce || n > kMaxNonce) return kBadLength;
    return kOk;
  }
  void LoadIV(const uint8_t* nonce, uint32_t n) {
    std::memset(this->counterBlock_, 0, 16);
    this->counterBlock_[0] = static_cast<uint8_t>(14 - n);
    std::memcpy(this->counterBlock_ + 1, nonce, n);
    this->LoadCounterFromBlock();
  }
};

}  // namespace cryptolib
