// The block ciphers as the DSTU 4145-2002 generator drives them: a fixed key
// length k and block length b, keying for encryption only, one-block ECB
// encryption, and the cipher's own replaceable tables (parameters 0 and 2).
#pragma once

#include <cstdint>

#include "cryptolib/common/status.h"
#include "cryptolib/rng/gost28147_drbg_chain.h"
#include "cryptolib/sym/gost28147/gost28147_block_cipher.h"
#include "cryptolib/sym/kalyna/kalyna_core.h"
#include "cryptolib/sym/modes/block_ciphers.h"
#include "cryptolib/sym/strumok/strumok_core.h"

namespace cryptolib {

// Parameters 0 and 2 of the ciphers that have no replaceable tables.
struct TNoCipherTables {
  int32_t SetSBoxParam(const void*, uint32_t, uint32_t) { return kBadValue; }
  int32_t SetMatrixParam(const void*, uint32_t) { return kBadValue; }
};

class TDrbgDes : public TNoCipherTables {
 public:
  static constexpr uint32_t kKeyBytes = 8, kBlockBytes = 8;
  // No parity or weak-key test: every drawn key is used.
  int32_t InstallKey(const uint8_t* key) { return cipher_.SetKey(key, 64, 1) == kOk ? kOk : kMissingKey; }
  void Encrypt(const uint8_t* in, uint8_t* out) { cipher_.EncryptBlocks(out, in, 1); }

 private:
  CDes cipher_;
};

class TDrbgTripleDes : public TNoCipherTables {
 public:
  static constexpr uint32_t kKeyBytes = 24, kBlockBytes = 8;
  int32_t InstallKey(const uint8_t* key) { return cipher_.SetKey(key, 192, 1) == kOk ? kOk : kMissingKey; }
  void Encrypt(const uint8_t* in, uint8_t* out) { cipher_.EncryptBlocks(out, in, 1); }

 private:
  CTripleDes cipher_;
};

class TDrbgGost28147 : public TNoCipherTables {
 public:
  static constexpr uint32_t kKeyBytes = 32, kBlockBytes = 8;
  int32_t InstallKey(const uint8_t* key) {
    cipher_.LoadKey(key);
    return kOk;
  }
  void Encrypt(const uint8_t* in, uint8_t* out) { cipher_.EncryptBlocks(out, in, 1); }
  // The plain steps of `count` output bytes as one chain in registers; false
  // (nothing done) for an S-box given only as 256-entry tables.
  bool OutputBytes(const uint8_t* i, uint8_t* v, uint8_t* x, uint8_t* out, uint32_t count) const {
    if (!cipher_.HasNibbleRows()) return false;
    Gost28147DrbgBytes(cipher_, i, v, x, out, count);
    return true;
  }
  // Takes effect with the next encryption.
  int32_t SetSBoxParam(const void* data, uint32_t length, uint32_t form) {
    return cipher_.SetSBox(0, data, length, form);
  }

 private:
  Gost28147BlockCipher cipher_;
};

template <uint32_t KeyBits>
class TDrbgAes : public TNoCipherTables {
 public:
  static constexpr uint32_t kKeyBytes = KeyBits / 8, kBlockBytes = 16;
  int32_t InstallKey(const uint8_t* key) { return cipher_.SetKey(key, KeyBits, true) == kOk ? kOk : kMissingKey; }
  void Encrypt(const uint8_t* in, uint8_t* out) { cipher_.Forward(in, out); }

 private:
  AesBlockCipher<KeyBits> cipher_;
};

// Kalyna's round tables are the library's shared ones: the core has no room
// for tables of its own, so replacing its S-boxes or matrix is refused with
// -33 once the length is right.
template <uint32_t BlockBits, uint32_t KeyBits, uint32_t Rounds>
class TDrbgKalyna {
 public:
  static constexpr uint32_t kKeyBytes = KeyBits / 8, kBlockBytes = BlockBits / 8;
  int32_t InstallKey(const uint8_t* key) { return cipher_.SetKey(key, KeyBits, 1) == kOk ? kOk : kMissingKey; }
  void Encrypt(const uint8_t* in, uint8_t* out) { cipher_.EncryptBlocks(out, in, 1); }
  int32_t SetSBoxParam(const void*, uint32_t length, uint32_t) { return TableParam(length, 1024); }
  int32_t SetMatrixParam(const void*, uint32_t length) { return TableParam(length, 64); }

 private:
  static int32_t TableParam(uint32_t length, uint32_t size) {
    if (length == 0) return kBadValue;
    return length == size ? kNotSupported : kBadLength;
  }

  TDSTU76242014<BlockBits, KeyBits, Rounds> cipher_;
};

// Strumok as a 128-byte block cipher: E(x) = x xor the next keystream block.
// Every key installation loads the register from the key and an all-zero IV
// and initialises it, so the keystream after an instantiation, a reseed or a
// key parameter depends on that key alone.
template <uint32_t KeyBits>
class TDrbgStrumok : public TNoCipherTables {
 public:
  static constexpr uint32_t kKeyBytes = KeyBits / 8, kBlockBytes = 128;
  int32_t InstallKey(const uint8_t* key) {
    static const uint8_t kZeroIV[TDSTU88452019<1024, KeyBits>::kIVSize] = {};
    if (cipher_.SetKey(key, KeyBits) != kOk) return kMissingKey;
    cipher_.SetIV(kZeroIV);
    return kOk;
  }
  void Encrypt(const uint8_t* in, uint8_t* out) { cipher_.Crypt(out, in, 1); }

 private:
  TDSTU88452019<1024, KeyBits> cipher_;
};

}  // namespace cryptolib
