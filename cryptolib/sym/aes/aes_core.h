// The folder sym/aes: the AES block cipher (CAes): the portable core (this
// header) and its AES-NI and vector-permute twins. Relies on common.
//
// AES (FIPS 197) block cipher core: key expansion, the equivalent inverse
// cipher's key preparation, and block operations on the object's block state.
//
// Where the processor has SSSE3 the block operations and the key expansion's
// S-box run on the vector-permute code (aes_vperm.h), which reads no table at
// an address taken from the key or the data; the key preparation computes its
// column mixing. Otherwise they run on T-tables, as the *BlockTable twins do.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/sym/aes/aes_vperm.h"

namespace cryptolib {

class CAesImpl : public TMemAligner<16> {
 public:
  static constexpr uint32_t kBlockSize = 16;
  static constexpr uint32_t kParamCount = 5;

  // The GHASH key table of GCM: entry i is H times x^i in GCM's bit order,
  // four 32-bit words, most significant first.
  struct tagGCM_STATE_t {
    uint32_t header[4] = {};
    uint32_t table[128][4] = {};

    // Entry 0 from the 16 bytes of H, each further entry the previous one
    // shifted right by one bit, reduced by 0xE1000000 (SP 800-38D).
    void Init(const uint8_t h[16]);
    void BuildTable(const uint8_t h[16]) { Init(h); }
    // x := x * H in GF(2^128), by the table.
    void Multiply(uint8_t x[16]) const;
    void Wipe();
  };

  CAesImpl() = default;
  CAesImpl(const CAesImpl&) = delete;
  CAesImpl& operator=(const CAesImpl&) = delete;
  virtual ~CAesImpl();

  // Turns round keys 1 .. rounds-1 into the equivalent inverse cipher's keys.
  // It keeps no record: a second call converts again.
  void PrepareDecryptionKeys(uint32_t rounds);

  // Parameter store of the AES objects (index 0 flag, 1 byte string, 2 64-bit
  // value, 3 and 4 32-bit values). Nothing is readable back.
  int32_t SetParamValue(uint32_t index, const void* data, uint32_t size);

  alignas(16) uint8_t block_[16] = {};  // input and output of the block operations
  alignas(16) uint8_t work_[16] = {};   // scratch between rounds

  // Parameter block read by the modes that use it.
  uint8_t* paramBytes_ = nullptr;
  uint64_t paramBytesLength_ = 0;
  uint64_t paramWord_ = 0;
  uint64_t paramValue64_ = 0;
  uint32_t paramValue4_ = 2;
  uint32_t paramTagLength_ = 16;
  uint8_t paramFlag_ = 0;

  alignas(16) uint32_t roundKeys_[60] = {};

  // The rounds on T-tables, whose addresses follow the key and the data:
  // kept to measure and check the vector-permute code against, and for
  // processors without SSSE3.
  void EncryptBlockTable(uint32_t rounds);
  void DecryptBlockTable(uint32_t rounds);

 protected:
  void ExpandKeyWords(const uint8_t* key, uint32_t keyWords, uint32_t rounds);
  void EncryptRounds(uint32_t rounds);
  void DecryptRounds(uint32_t rounds);
};

template <uint32_t KeyBits>
class CAes : public CAesImpl {
 public:
  static constexpr uint32_t kKeyBits = KeyBits;
  static constexpr uint32_t kKeyBytes = KeyBits / 8;
  static constexpr uint32_t kRounds = KeyBits / 32 + 6;

  void ExpandKey(const uint8_t* key) { ExpandKeyWords(key, KeyBits / 32, kRounds); }
  void EncryptBlock() { EncryptRounds(kRounds); }
  void DecryptBlock() { DecryptRounds(kRounds); }

  // ECB routines over whole 16-byte blocks; out may equal in.
  void EncryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count) {
    if (AesVpermInUse()) return AesVpermEncryptEcb(roundKeys_, kRounds, in, out, count);
    for (uint32_t i = 0; i < count; ++i) {
      std::memcpy(block_, in + 16 * i, 16);
      EncryptBlock();
      std::memcpy(out + 16 * i, block_, 16);
    }
  }
  void DecryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count) {
    if (AesVpermInUse()) return AesVpermDecryptEcb(roundKeys_, kRounds, in, out, count);
    for (uint32_t i = 0; i < count; ++i) {
      std::memcpy(block_, in + 16 * i, 16);
      DecryptBlock();
      std::memcpy(out + 16 * i, block_, 16);
    }
  }
};

using CAes128 = CAes<128>;
using CAes192 = CAes<192>;
using CAes256 = CAes<256>;

}  // namespace cryptolib
