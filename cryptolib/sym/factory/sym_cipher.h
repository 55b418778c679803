// TSymCipher<M>: the ISymCipher object over one mode object M. It keeps the
// state word, the algorithm code and the key and IV copies, checks every
// argument and leaves the block work to M.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"
#include "cryptolib/sym/isym_cipher.h"
#include "cryptolib/sym/modes/padding.h"

namespace cryptolib {

namespace symstate {
constexpr uint32_t kEncrypting = 1u << 31;
constexpr uint32_t kKeyed = 1u << 30;
constexpr uint32_t kIVSet = 1u << 29;
constexpr uint32_t kMacCategory = 1u << 28;
}  // namespace symstate

template <class M>
class TSymCipher final : public virtual ISymCipher, public TMemAligner<16> {
 public:
  static constexpr uint32_t B = M::kBlockSize;
  static constexpr uint32_t V = M::kIVSize;
  static constexpr uint32_t K = M::kKeyBytes;

  explicit TSymCipher(uint32_t code) : code_(code) {
    if (CodeCategory(code) == symcode::kCategoryMac) state_ |= symstate::kMacCategory;
  }
  virtual ~TSymCipher() {
    SecureWipe(keyCopy_, sizeof keyCopy_);
    SecureWipe(ivCopy_, sizeof ivCopy_);
    keyBits_ = 0;
  }

  int32_t Release() override {
    delete this;
    return kOk;
  }
  uint32_t GetAlgorithmCode() override { return code_; }
  uint32_t GetParamCount() override { return M::kParamCount; }

  int32_t SetParam(uint32_t index, const void* data, uint32_t size, uint32_t format) override {
    if (index >= M::kParamCount) return kParamOutOfRange;
    const int32_t status = mode_.SetParamValue(index, data, size, format);
    if (status == kOk) state_ |= 1u << index;
    return status;
  }
  int32_t GetParam(uint32_t index, void* buffer, uint32_t* size, uint32_t* format) override {
    if (index >= M::kParamCount) return kParamOutOfRange;
    return mode_.GetParamValue(index, buffer, size, format);
  }

  uint32_t GetAlgorithmFamily() override { return CodeFamily(code_); }
  uint32_t GetBlockSize() override { return B; }
  uint32_t GetIVSize() override { return V; }
  uint32_t GetKeySize() override { return mode_.KeyBytes(); }
  void GetKeySizeRange(uint32_t* minBits, uint32_t* maxBits, uint32_t* stepBits) override {
    if (minBits != nullptr) *minBits = M::kMinKeyBits;
    if (maxBits != nullptr) *maxBits = M::kMaxKeyBits;
    if (stepBits != nullptr) *stepBits = M::kKeyStepBits;
  }

  // Every argument is checked before anything changes: a refused key leaves
  // the previous key, direction and routine in force.
  int32_t SetKey(const void* key, uint32_t bits, uint32_t direction) override {
    if (key == nullptr) return kNullPointer;
    if (direction > 1) return kBadValue;
    const int32_t status = mode_.SetKey(static_cast<const uint8_t*>(key), bits, direction == 1);
    if (status != kOk) return status;
    std::memset(keyCopy_, 0, sizeof keyCopy_);
    std::memcpy(keyCopy_, key, bits / 8);
    keyBits_ = bits;
    state_ = (state_ & ~symstate::kEncrypting) | symstate::kKeyed | (direction == 1 ? symstate::kEncrypting : 0);
    return kOk;
  }

  int32_t GetKey(void* buffer, uint32_t* bits) override {
    if (buffer == nullptr || bits == nullptr) return kNullPointer;
    *bits = keyBits_;
    std::memcpy(buffer, keyCopy_, keyBits_ / 8);
    return kOk;
  }

  uint32_t IsEncrypting() override { return (state_ & symstate::kEncrypting) ? 1 : 0; }

  int32_t SetIV(const void* iv, uint32_t length) override {
    const auto* bytes = static_cast<const uint8_t*>(iv);
    const int32_t status = mode_.CheckIV(bytes, length);
    if (status != kOk) return status;
    if (M::kIVNeedsKey && !(state_ & symstate::kKeyed)) return kMissingKey;
    // Modes whose start can fail (an allocation) report it; nothing else changes then.
    if constexpr (std::is_same_v<decltype(mode_.LoadIV(bytes, length)), int32_t>) {
      const int32_t loaded = mode_.LoadIV(bytes, length);
      if (loaded != kOk) return loaded;
    } else {
      mode_.LoadIV(bytes, length);
    }
    std::memset(ivCopy_, 0, V);
    // Modes with IVs of other lengths (GCM, CCM) keep the first V bytes.
    if (bytes != nullptr) std::memcpy(ivCopy_, bytes, length < V ? length : V);
    state_ |= symstate::kIVSet;
    return kOk;
  }

  int32_t GetIV(void* buffer, uint32_t* length) override {
    if (buffer == nullptr) return kNullPointer;
    if (length == nullptr) return kBadLength;
    std::memcpy(buffer, ivCopy_, V);
    *length = V;
    return kOk;
  }

  uint32_t IsIVSet() override { return (state_ & symstate::kIVSet) ? 1 : 0; }

  int32_t ProcessBlocks(void* out, const void* in, uint32_t count) override {
    if (out == nullptr || in == nullptr) return kNullPointer;
    if (!(state_ & symstate::kKeyed)) return kMissingKey;
    if constexpr (requires { mode_.Started(); })
      if (!mode_.Started()) return kMissingKey;  // modes that need an IV under the current key
    mode_.ProcessBlocks(static_cast<uint8_t*>(out), static_cast<const uint8_t*>(in), count);
    return kOk;
  }

  int32_t Final(void* out, uint32_t* outLength, const void* in, uint32_t length, uint32_t lastBits,
                uint32_t padType) override {
    if (out == nullptr) return kNullPointer;
    if (!(state_ & symstate::kKeyed)) return kMissingKey;
    if constexpr (requires { mode_.Started(); })
      if (!mode_.Started()) return kMissingKey;  // modes that need an IV under the current key
    if (outLength == nullptr || (in == nullptr && length > 0)) return kNullPointer;
    if (lastBits > 8) return kBadLength;
    if (padType > kMaxPadType) return kBadValue;
    const bool mac = (state_ & symstate::kMacCategory) != 0;
    // Modes with a final step of their own (the key wraps, the AEAD modes)
    // finish the message themselves.
    if constexpr (requires { mode_.FinishCollected(nullptr, nullptr, nullptr, 0u, 0u, 0u, false); })
      return mode_.FinishCollected(static_cast<uint8_t*>(out), outLength, static_cast<const uint8_t*>(in), length,
                                   lastBits, padType, mac);
    // A MAC's whole blocks go through ProcessBlocks first; Final takes the tail only.
    if (mac && length >= B) return kBadLength;

    auto* dst = static_cast<uint8_t*>(out);
    const auto* src = static_cast<const uint8_t*>(in);
    const uint32_t whole = mac ? 0 : length - length % B;
    const uint32_t tail = length - whole;
    const bool padBlock = tail > 0 || (padType > 8 && mode_.Encrypting());
    if (padBlock && !mode_.AcceptsTail()) return kBadLength;

    // The last block is padded before anything is written, so a refused tail
    // leaves the output and the chaining state untouched.
    alignas(16) uint8_t block[B];
    uint32_t padded = 0;
    if (padBlock) {
      int32_t status = PadFinalBlock(B, false, block, &padded, src + whole, tail, lastBits, padType);
      // A block mode's output is whole blocks: a truncated last block could
      // never be decrypted.
      if (status == kOk && M::kWholeBlocksOut && padded < B) status = kBadLength;
      if (status != kOk) {
        SecureWipe(block, B);
        return status;
      }
    }

    if (whole > 0) mode_.ProcessBlocks(dst, src, whole / B);
    *outLength = 0;
    if (!padBlock) {
      *outLength = whole;
      return kOk;
    }
    mode_.TransformTail(block);
    std::memcpy(dst + whole, block, padded);
    if (M::kMasksLastByte && padded > 0) dst[whole + padded - 1] &= kLastBitsMask[lastBits];
    SecureWipe(block, B);
    *outLength = whole + padded;
    return kOk;
  }

  int32_t RemovePadding(uint32_t* outLength, uint32_t* lastBits, void* data, uint32_t length,
                        uint32_t padType) override {
    if constexpr (requires { mode_.RemoveFraming(nullptr, nullptr, nullptr, 0u, 0u); })
      return mode_.RemoveFraming(outLength, lastBits, static_cast<uint8_t*>(data), length, padType);
    return UnpadFinalBlock(B, false, outLength, lastBits, static_cast<uint8_t*>(data), length, padType);
  }

  bool QueryModeTraitA() override { return M::kTraitA; }
  bool QueryModeTraitB() override { return M::kTraitB; }
  int32_t Reserved(uint32_t) override { return kOk; }

 private:
  M mode_;
  uint32_t state_ = 0;
  uint32_t code_;
  uint8_t keyCopy_[K] = {};
  uint32_t keyBits_ = 0;
  uint8_t ivCopy_[V] = {};
};

}  // namespace cryptolib
