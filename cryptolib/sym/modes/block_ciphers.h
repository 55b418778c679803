// The block ciphers as the mode templates see them: sizes, key rules, one
// forward and one backward block operation on bytes, and the parameters.
//
// Forward is the cipher's encryption with the schedule SetKey built; Backward
// its decryption. DES and triple DES build a decryption schedule when keyed
// for decryption and then run the same rounds either way.
#pragma once

#include <cstdint>

#include "cryptolib/common/status.h"
#include "cryptolib/sym/aes/aes_core.h"
#include "cryptolib/sym/aes/aes_gfni.h"
#include "cryptolib/sym/aes/aes_ni.h"
#include "cryptolib/sym/aes/aes_vperm.h"
#include "cryptolib/sym/des/des_core.h"
#include "cryptolib/sym/des/rc2_core.h"

namespace cryptolib {

// Ciphers without parameters.
struct NoCipherParams {
  static constexpr uint32_t kParamCount = 0;
  int32_t SetParamValue(uint32_t, const void*, uint32_t, uint32_t) { return kParamOutOfRange; }
  int32_t GetParamValue(uint32_t, void*, uint32_t*, uint32_t*) { return kParamOutOfRange; }
};

// AES runs on AES-NI where the processor has it (aes_ni.h) and on the
// portable code otherwise (GFNI affine maps where the processor has GFNI,
// aes_gfni.h, else vector-permute where it has SSSE3, aes_vperm.h, else
// T-tables; CAesImpl::UseForm picks one); all read the same key schedule.
// Besides the single-block operations it offers the many-block entries of
// the modes.
template <uint32_t KeyBits>
class AesBlockCipher : public CAes<KeyBits> {
 public:
  static constexpr uint32_t kRounds = CAes<KeyBits>::kRounds;
  static constexpr uint32_t kBlockSize = 16;
  static constexpr uint32_t kKeyBytes = KeyBits / 8;
  static constexpr uint32_t kMinKeyBits = KeyBits, kMaxKeyBits = KeyBits, kKeyStepBits = 0;
  static constexpr uint32_t kParamCount = CAesImpl::kParamCount;

  int32_t SetKey(const uint8_t* key, uint32_t bits, bool forEncryption) {
    if (bits != KeyBits) return kBadLength;
    this->ExpandKey(key);
    if (!forEncryption) this->PrepareDecryptionKeys(kRounds);
    return kOk;
  }
  uint32_t KeyBytes() const { return kKeyBytes; }

  // Chooses the portable code (false) or AES-NI where available (true, the
  // default); the key schedule stays valid either way. Tests compare the two.
  void UseHardware(bool on) { hardware_ = on && AesNiInUse(); }
  bool UsesHardware() const { return hardware_; }

  void Forward(const uint8_t* in, uint8_t* out) {
    if (hardware_) AesNiEncryptEcb(this->roundKeys_, kRounds, in, out, 1);
    else this->EncryptBlocks(out, in, 1);
  }
  void Backward(const uint8_t* in, uint8_t* out) {
    if (hardware_) AesNiDecryptEcb(this->roundKeys_, kRounds, in, out, 1);
    else this->DecryptBlocks(out, in, 1);
  }

  // Many-block entries (see ManyBlockCipher in block_modes.h): each answers
  // false, doing nothing, when the table-driven code is in force.
  bool EncryptEcbMany(const uint8_t* in, uint8_t* out, uint32_t count) {
    if (hardware_) AesNiEncryptEcb(this->roundKeys_, kRounds, in, out, count);
    else if (OnGfni()) AesGfniEncryptEcb(this->roundKeys_, kRounds, in, out, count);
    else if (OnVectorPermute()) AesVpermEncryptEcb(this->roundKeys_, kRounds, in, out, count);
    else return false;
    return true;
  }
  bool DecryptEcbMany(const uint8_t* in, uint8_t* out, uint32_t count) {
    if (hardware_) AesNiDecryptEcb(this->roundKeys_, kRounds, in, out, count);
    else if (OnGfni()) AesGfniDecryptEcb(this->roundKeys_, kRounds, in, out, count);
    else if (OnVectorPermute()) AesVpermDecryptEcb(this->roundKeys_, kRounds, in, out, count);
    else return false;
    return true;
  }
  bool EncryptCbcMany(uint8_t chain[16], const uint8_t* in, uint8_t* out, uint32_t count) {
    if (hardware_) AesNiEncryptCbc(this->roundKeys_, kRounds, chain, in, out, count);
    else if (OnGfni()) AesGfniEncryptCbc(this->roundKeys_, kRounds, chain, in, out, count);
    else if (OnVectorPermute()) AesVpermEncryptCbc(this->roundKeys_, kRounds, chain, in, out, count);
    else return false;
    return true;
  }
  bool DecryptCbcMany(uint8_t chain[16], const uint8_t* in, uint8_t* out, uint32_t count) {
    if (hardware_) AesNiDecryptCbc(this->roundKeys_, kRounds, chain, in, out, count);
    else if (OnGfni()) AesGfniDecryptCbc(this->roundKeys_, kRounds, chain, in, out, count);
    else if (OnVectorPermute()) AesVpermDecryptCbc(this->roundKeys_, kRounds, chain, in, out, count);
    else return false;
    return true;
  }
  bool CtrMany(uint8_t counterBlock[16], const uint8_t* in, uint8_t* out, uint32_t count) {
    if (hardware_) AesNiCtr(this->roundKeys_, kRounds, counterBlock, in, out, count);
    else if (OnGfni()) AesGfniCtr(this->roundKeys_, kRounds, counterBlock, in, out, count);
    else if (OnVectorPermute()) AesVpermCtr(this->roundKeys_, kRounds, counterBlock, in, out, count);
    else return false;
    return true;
  }

  int32_t SetParamValue(uint32_t index, const void* data, uint32_t size, uint32_t) {
    return CAesImpl::SetParamValue(index, data, size);
  }
  // The AES parameters cannot be read back.
  int32_t GetParamValue(uint32_t, void*, uint32_t*, uint32_t*) { return kWrongCategory; }

 private:
  bool OnGfni() const { return this->form_ == AesSoftwareForm::kGfni; }
  bool OnVectorPermute() const { return this->form_ == AesSoftwareForm::kVectorPermute; }

  bool hardware_ = AesNiInUse();
};

class DesBlockCipher : public CDes, public NoCipherParams {
 public:
  int32_t SetKey(const uint8_t* key, uint32_t bits, bool forEncryption) {
    return CDes::SetKey(key, bits, forEncryption ? 1 : 0);
  }
  void Forward(const uint8_t* in, uint8_t* out) { CryptBlock(in, out); }
  void Backward(const uint8_t* in, uint8_t* out) { CryptBlock(in, out); }
};

class TripleDesBlockCipher : public CTripleDes, public NoCipherParams {
 public:
  int32_t SetKey(const uint8_t* key, uint32_t bits, bool forEncryption) {
    return CTripleDes::SetKey(key, bits, forEncryption ? 1 : 0);
  }
  void Forward(const uint8_t* in, uint8_t* out) { CryptBlock(in, out); }
  void Backward(const uint8_t* in, uint8_t* out) { CryptBlock(in, out); }
};

class Rc2BlockCipher : public CRC2, public NoCipherParams {
 public:
  int32_t SetKey(const uint8_t* key, uint32_t bits, bool) { return CRC2::SetKey(key, bits); }
  void Forward(const uint8_t* in, uint8_t* out) { EncryptBlock(in, out); }
  void Backward(const uint8_t* in, uint8_t* out) { DecryptBlock(in, out); }
};

}  // namespace cryptolib
