// The XTS mode DSTU 7624 defines for Kalyna: one key for tweak and data;
// T = E(IV)·x before the first block and T = T·x after every block, in
// GF(2^n) with n the block size; each block is whitened with T before and
// after the cipher. A partial last block is padded and encrypted as one more
// block (no ciphertext stealing).
//
// The tweak is encrypted by its own cipher copy keyed for encryption, so a
// decrypting object can take any number of IVs under one key. T is an
// element of the field of the block size, created at the first SetIV and
// kept for the object's life: the block's bytes are the element's words as
// they lie in memory (bit i of byte j is the coefficient of x^(8j + i)).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"
#include "cryptolib/f2m/f2m_field.h"
#include "cryptolib/sym/kalyna/kalyna_block_cipher.h"
#include "cryptolib/sym/modes/block_modes.h"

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

  // The field GF(2^n) of the block size n, over its fixed pentanomial.
  using Field = TF2mFieldOf<8 * B, f2m::kMacModePolynomial>;
  using Element = TBigPoly<8 * B>;
  static_assert(std::endian::native == std::endian::little, "a block is read as little-endian words");
  static_assert(Element::kValueWords * 4 == B, "the block fills the element's value words");

  T_DSTU7624_XTS() {
    this->routine_ = &T_DSTU7624_XTS::EncryptBlocks;
    alpha_[0] = 2;  // the element x
  }
  ~T_DSTU7624_XTS() { SecureWipe(&tweak_, sizeof tweak_); }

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
  // A null IV encrypts the tweak block already held. The field is made
  // first, so a failed allocation (-2) leaves the tweak as it was.
  int32_t LoadIV(const uint8_t* iv, uint32_t) {
    if (field_ == nullptr) {
      field_.reset(new Field());  // TMemAligner: null on failure
      if (field_ == nullptr) return kNotCreated;
    }
    if (iv != nullptr) std::memcpy(TweakBytes(), iv, B);
    tweakCipher_.Forward(TweakBytes(), TweakBytes());
    NextTweak();
    started_ = true;
    return kOk;
  }
  // The tail is an encryption step in both directions.
  void TransformTail(uint8_t* t) {
    mode_detail::Xor(t, t, TweakBytes(), B);
    C::Forward(t, t);
    mode_detail::Xor(t, t, TweakBytes(), B);
    NextTweak();
  }

  void EncryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count) { CryptBlocks<true>(out, in, count); }
  void DecryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count) { CryptBlocks<false>(out, in, count); }

 private:
  template <bool Encrypt>
  void CryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t* block = out + B * i;
      mode_detail::Xor(block, in + B * i, TweakBytes(), B);
      if constexpr (Encrypt) C::Forward(block, block);
      else C::Backward(block, block);
      mode_detail::Xor(block, block, TweakBytes(), B);
      NextTweak();
    }
  }

  uint8_t* TweakBytes() { return reinterpret_cast<uint8_t*>(tweak_.w); }

  // T = T·x, reduced modulo the field polynomial.
  void NextTweak() { field_->Mul(tweak_, alpha_, tweak_); }

  C tweakCipher_;
  bool started_ = false;
  Element tweak_ = {};
  Element alpha_ = {};
  std::unique_ptr<Field> field_;
};

}  // namespace cryptolib
