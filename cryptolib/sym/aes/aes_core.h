// The folder sym/aes: the AES block cipher (CAes): the portable core (this
// header) and its AES-NI, GFNI and vector-permute twins. Relies on common.
//
// AES (FIPS 197) block cipher core: key expansion, the equivalent inverse
// cipher's key preparation, and block operations on the object's block state.
//
// The block operations and the key expansion's S-box run on the fastest form
// the processor has: GFNI affine maps (aes_gfni.h), else the vector-permute
// code on SSSE3 (aes_vperm.h), both reading no table at an address taken from
// the key or the data; else T-tables, as the *BlockTable twins do. The key
// preparation computes its column mixing.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/common/mem_aligner.h"

namespace cryptolib {

// The forms of AES's block operations besides AES-NI, fastest first.
enum class AesSoftwareForm : uint8_t {
  kGfni,           // GFNI affine maps, constant time
  kVectorPermute,  // SSSE3 byte shuffles, constant time
  kTables,         // T-tables, addresses taken from the key and the data
};

// True when this processor runs the form (and, but for the tables, the
// portable code is not forced by VY_PORTABLE_CRYPTO).
bool AesSoftwareFormAvailable(AesSoftwareForm form);
// The first available form. Read once per process.
AesSoftwareForm AesFastestSoftwareForm();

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

  // Chooses the form of the block operations and of the key expansion's
  // S-box (every form expands the same keys); false, changing nothing, where
  // the form is not available. Tests and benchmarks run each form by name.
  bool UseForm(AesSoftwareForm form);
  AesSoftwareForm Form() const { return form_; }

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
  // kept to measure and check the constant-time forms against, and for
  // processors without SSSE3.
  void EncryptBlockTable(uint32_t rounds);
  void DecryptBlockTable(uint32_t rounds);

 protected:
  void ExpandKeyWords(const uint8_t* key, uint32_t keyWords, uint32_t rounds);
  void EncryptRounds(uint32_t rounds);
  void DecryptRounds(uint32_t rounds);
  // ECB over whole blocks on the chosen form; out may equal in.
  void EncryptEcbRounds(uint32_t rounds, uint8_t* out, const uint8_t* in, uint32_t count);
  void DecryptEcbRounds(uint32_t rounds, uint8_t* out, const uint8_t* in, uint32_t count);

  AesSoftwareForm form_ = AesFastestSoftwareForm();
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
  void EncryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count) { EncryptEcbRounds(kRounds, out, in, count); }
  void DecryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count) { DecryptEcbRounds(kRounds, out, in, count); }
};

using CAes128 = CAes<128>;
using CAes192 = CAes<192>;
using CAes256 = CAes<256>;

}  // namespace cryptolib
