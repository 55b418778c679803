// The GOST 28147-89 core as the mode templates see it, and its gamming mode.
// Counter mode over this cipher is the gamming mode (T_CTR is specialised
// for it), so the two are declared together: no counter-mode instance over
// the cipher can be made without the specialisation in sight.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"
#include "cryptolib/sym/gost28147/gost28147_core.h"
#include "cryptolib/sym/modes/block_modes.h"

namespace cryptolib {

class Gost28147BlockCipher : public CGOST2814789 {
 public:
  static constexpr uint32_t kKeyBytes = 32;
  static constexpr uint32_t kMinKeyBits = 256, kMaxKeyBits = 256, kKeyStepBits = 0;
  static constexpr uint32_t kParamCount = 1;  // the S-box
  static constexpr uint32_t kManyBlocks = 64;  // blocks of one pass of the many-block entries

  int32_t SetKey(const uint8_t* key, uint32_t bits, bool) {
    if (bits != 256) return kKeySizeNotOffered;
    LoadKey(key);
    return kOk;
  }
  uint32_t KeyBytes() const { return kKeyBytes; }

  void Forward(const uint8_t* in, uint8_t* out) { EncryptBytes(in, out); }
  void Backward(const uint8_t* in, uint8_t* out) { DecryptBytes(in, out); }

  // ECB routines over whole 8-byte blocks (the generators draw through
  // EncryptBlocks with a count of 1); out may equal in.
  void EncryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count) { EncryptEcb(in, out, count); }
  void DecryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count) { DecryptEcb(in, out, count); }

  // Many-block entries of the modes (see ManyBlockCipher): ECB and CBC
  // decryption run their blocks together; CBC encryption is chained, run in
  // the nibble form where the core is on the permute or nibble chain (else
  // false: block by block); the counter mode is the gamming mode below, so it answers
  // false.
  bool EncryptEcbMany(const uint8_t* in, uint8_t* out, uint32_t count) {
    EncryptEcb(in, out, count);
    return true;
  }
  bool DecryptEcbMany(const uint8_t* in, uint8_t* out, uint32_t count) {
    DecryptEcb(in, out, count);
    return true;
  }
  bool EncryptCbcMany(uint8_t chain[8], const uint8_t* in, uint8_t* out, uint32_t count) {
    return EncryptCbcInNibbleForm(chain, in, out, count);
  }
  bool DecryptCbcMany(uint8_t chain[8], const uint8_t* in, uint8_t* out, uint32_t count) {
    uint8_t buffer[8 * kManyBlocks];
    for (uint32_t done = 0; done < count;) {
      const uint32_t n = count - done < kManyBlocks ? count - done : kManyBlocks;
      DecryptEcb(in + 8 * done, buffer, n);
      for (uint32_t i = 0; i < 8 * n; ++i) buffer[i] ^= i < 8 ? chain[i] : in[8 * done + i - 8];
      std::memcpy(chain, in + 8 * (done + n - 1), 8);  // before out, which may be in
      std::memcpy(out + 8 * done, buffer, 8 * n);
      done += n;
    }
    SecureWipe(buffer, sizeof buffer);
    return true;
  }
  bool CtrMany(uint8_t*, const uint8_t*, uint8_t*, uint32_t) { return false; }
  // CFB encryption over many blocks (see CfbEncryptManyCipher), as CBC.
  bool EncryptCfbMany(uint8_t chain[8], const uint8_t* in, uint8_t* out, uint32_t count) {
    return EncryptCfbInNibbleForm(chain, in, out, count);
  }

  int32_t SetParamValue(uint32_t index, const void* data, uint32_t size, uint32_t format) {
    return SetSBox(index, data, size, format);
  }
  int32_t GetParamValue(uint32_t index, void* buffer, uint32_t* size, uint32_t* format) {
    if (index != 0) return kParamOutOfRange;
    if (size == nullptr || format == nullptr) return kNullPointer;
    if (buffer == nullptr && *size >= kExpandedSBoxSize) return kNullPointer;
    return GetSBox(index, buffer, size, format);
  }
};

// The gamming mode of GOST 28147-89: counters N3, N4 stepped by C2 and C1
// (N4 modulo 2^32 - 1 through an end-around carry). The start encrypts the
// IV, so SetIV needs the key.
class T_CTR_Gost28147 : public TModeBase<Gost28147BlockCipher, T_CTR_Gost28147> {
 public:
  static constexpr uint32_t kMode = symcode::kModeCtr;
  static constexpr uint32_t B = 8;
  static constexpr bool kIVNeedsKey = true;
  static constexpr uint32_t kC1 = 0x01010104;
  static constexpr uint32_t kC2 = 0x01010101;

  T_CTR_Gost28147() { routine_ = &T_CTR_Gost28147::CryptBlocks; }
  ~T_CTR_Gost28147() {
    n3_ = n4_ = 0;
    SecureWipe(gamma_, B);
  }

  int32_t SetKey(const uint8_t* key, uint32_t bits, bool encrypt) {
    return KeyCipher(key, bits, encrypt, true, &T_CTR_Gost28147::CryptBlocks, &T_CTR_Gost28147::CryptBlocks);
  }
  void LoadIV(const uint8_t* iv, uint32_t) {
    uint8_t s[8] = {};
    if (iv != nullptr) std::memcpy(s, iv, 8);
    Forward(s, s);
    const uint32_t n1 = Le32(s), n2 = Le32(s + 4);
    n3_ = n1;
    n4_ = n2;
    Step(n3_, n4_);
    SecureWipe(s, sizeof s);
  }
  void TransformTail(uint8_t* t) {
    NextGamma();
    mode_detail::Xor(t, t, gamma_, B);
  }
  // The counter blocks of a call are laid out first and encrypted together.
  void CryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count) {
    uint8_t gamma[B * kManyBlocks];
    for (uint32_t done = 0; done < count;) {
      const uint32_t n = count - done < kManyBlocks ? count - done : kManyBlocks;
      for (uint32_t i = 0; i < n; ++i) {
        StoreCounters(gamma + B * i);
        Step(n3_, n4_);
      }
      EncryptEcb(gamma, gamma, n);
      mode_detail::Xor(out + B * done, in + B * done, gamma, B * n);
      done += n;
    }
    SecureWipe(gamma, sizeof gamma);
  }

  // The end-around carry is added as a number: the counters come from the
  // encrypted IV and steer no branch.
  static void Step(uint32_t& n3, uint32_t& n4) {
    const uint64_t sum = uint64_t(n4) + kC1;
    n4 = uint32_t(sum) + uint32_t(sum >> 32);
    n3 += kC2;
  }

 private:
  static uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
  }
  void StoreCounters(uint8_t n[8]) const {
    for (int i = 0; i < 4; ++i) {
      n[i] = static_cast<uint8_t>(n3_ >> (8 * i));
      n[4 + i] = static_cast<uint8_t>(n4_ >> (8 * i));
    }
  }
  void NextGamma() {
    uint8_t n[8];
    StoreCounters(n);
    Forward(n, gamma_);
    Step(n3_, n4_);
    SecureWipe(n, sizeof n);
  }

  uint32_t n3_ = 0;
  uint32_t n4_ = 0;
  uint8_t gamma_[8] = {};
};

template <>
class T_CTR<Gost28147BlockCipher> : public T_CTR_Gost28147 {};

}  // namespace cryptolib
