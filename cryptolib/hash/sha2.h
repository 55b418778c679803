// SHA-2 cores (FIPS 180-4): SHA-224 and SHA-256 on 32-bit words, SHA-384,
// SHA-512, SHA-512/224 and SHA-512/256 on 64-bit words.
#pragma once

#include <cstdint>

#include "cryptolib/common/hashing_cache.h"
#include "cryptolib/hash/sha512_avx2.h"
#include "cryptolib/hash/sha_ni.h"

namespace cryptolib {

// Word: uint32_t (64-byte blocks, 64 rounds) or uint64_t (128-byte blocks, 80
// rounds). Variant selects the initial hash value.
template <typename Word, uint32_t HashSize>
class TSha2 : public THashingCache<16 * sizeof(Word)> {
  using Cache = THashingCache<16 * sizeof(Word)>;

 public:
  static constexpr uint32_t kHashSize = HashSize;
  static constexpr uint32_t kStateSize = 8 * sizeof(Word);
  static constexpr uint32_t kParamCount = 0;
  static constexpr uint32_t kBlockBytes = 16 * sizeof(Word);

  TSha2() = default;
  TSha2(const TSha2&) = default;
  TSha2& operator=(const TSha2&) = default;
  ~TSha2() override;

  void ProcessBlocks(const uint8_t* data, uint32_t count) override;
  const Word* GetInitialValue() const;
  static const Word* GetRoundConstants();
  void Transform(const uint8_t* block);

  // The arguments of the start are not used by SHA-2.
  int32_t Init(const void* = nullptr, uint32_t = 0);
  // Appends the `bitCount` most significant bits of `lastBits`, pads, finishes.
  int32_t Final(uint8_t lastBits, uint32_t bitCount);
  void ReadHashValue(uint8_t* out, uint32_t length) const;

  // SHA-224 and SHA-256 run on the SHA extensions where available, the
  // 64-bit variants on the AVX2 message schedule with BMI2 rounds. This
  // chooses the portable code (false) or that path (true, the default);
  // tests compare the two.
  static bool HardwareInUse() { return sizeof(Word) == 4 ? ShaNiInUse() : Sha512Avx2InUse(); }
  void UseHardware(bool on) { hardware_ = on && HardwareInUse(); }

 private:
  void CompressBlocks(const uint8_t* data, uint32_t count);

  Word h_[8] = {};
  Word blocks_[2] = {};  // block counter, low word first
  bool hardware_ = HardwareInUse();
};

class CSHA224 : public TSha2<uint32_t, 28> {};
class CSHA256 : public TSha2<uint32_t, 32> {};
class CSHA384 : public TSha2<uint64_t, 48> {};
class CSHA512 : public TSha2<uint64_t, 64> {};
class CSHA512_224 : public TSha2<uint64_t, 28> {};
class CSHA512_256 : public TSha2<uint64_t, 32> {};

extern template class TSha2<uint32_t, 28>;
extern template class TSha2<uint32_t, 32>;
extern template class TSha2<uint64_t, 48>;
extern template class TSha2<uint64_t, 64>;
extern template class TSha2<uint64_t, 28>;
extern template class TSha2<uint64_t, 32>;

}  // namespace cryptolib
