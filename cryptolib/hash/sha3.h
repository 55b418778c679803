// SHA-3 and fixed-output SHAKE cores (FIPS 202) over the Keccak-f[1600] sponge.
//
// A partial last byte (FinalBits) follows the FIPS 202 bit order, as NIST's
// bit-oriented SHA-3 vectors do: bit k of the message is bit k mod 8, counted
// from the least significant bit, of byte k / 8. The n trailing message bits
// are therefore the n LEAST significant bits of the last byte; the other bits
// of that byte are ignored. (SHA-1, SHA-2 and DSTU 7564 take the most
// significant bits instead, as their standards do.)
#pragma once

#include <cstdint>

#include "cryptolib/common/hashing_cache.h"

namespace cryptolib {

// Keccak-f[1600] on the 25 lanes (lane x + 5y at index x + 5y). It runs
// the rounds compiled for BMI1 and BMI2 (ANDN for chi, RORX for the
// rotations) where KeccakBmiInUse(), else the portable ones; the results
// are the same.
void KeccakF1600(uint64_t lanes[25]);
void KeccakF1600Portable(uint64_t lanes[25]);
// True when the processor has BMI1 and BMI2 and the portable code is not
// forced. Read once per process.
bool KeccakBmiInUse();

// Bits: output length d; the rate is 200 - d/4 bytes. Suffix holds the domain
// bits with the first one least significant (SHA-3: 2 bits 0,1; SHAKE: 4 ones).
template <uint32_t Bits, uint32_t Suffix, uint32_t SuffixBits>
class TSha3 : public THashingCache<200 - Bits / 4> {
 public:
  static constexpr uint32_t kRate = 200 - Bits / 4;
  static constexpr uint32_t kHashSize = Bits / 8;
  static constexpr uint32_t kStateSize = Bits / 8;
  static constexpr uint32_t kParamCount = 0;
  // The byte that closes a byte-aligned message: suffix plus the first pad bit.
  static constexpr uint8_t kDomainByte = uint8_t(Suffix | (1u << SuffixBits));

  TSha3() = default;
  TSha3(const TSha3&) = default;
  TSha3& operator=(const TSha3&) = default;
  ~TSha3() override;

  void ProcessBlocks(const uint8_t* data, uint32_t count) override;
  // XORs one rate block (any alignment) into the state and permutes.
  void AbsorbBlock(const uint8_t* block);

  // The arguments of the start are not used by SHA-3.
  int32_t Init(const void* = nullptr, uint32_t = 0);
  // Appends the `bitCount` least significant bits of `lastBits` (FIPS 202
  // order), then the domain suffix and the pad10*1 padding.
  int32_t Final(uint8_t lastBits, uint32_t bitCount);
  void ReadHashValue(uint8_t* out, uint32_t length) const;

  // The BMI rounds (true, the default where they run) or the portable ones
  // (false); tests compare the two.
  static bool HardwareInUse() { return KeccakBmiInUse(); }
  void UseHardware(bool on) { hardware_ = on && KeccakBmiInUse(); }

 private:
  alignas(16) uint64_t lanes_[25] = {};
  bool hardware_ = KeccakBmiInUse();
};

class CSHA3_224 : public TSha3<224, 2, 2> {};
class CSHA3_256 : public TSha3<256, 2, 2> {};
class CSHA3_384 : public TSha3<384, 2, 2> {};
class CSHA3_512 : public TSha3<512, 2, 2> {};
class CSHAKE_128 : public TSha3<128, 15, 4> {};
class CSHAKE_256 : public TSha3<256, 15, 4> {};

extern template class TSha3<224, 2, 2>;
extern template class TSha3<256, 2, 2>;
extern template class TSha3<384, 2, 2>;
extern template class TSha3<512, 2, 2>;
extern template class TSha3<128, 15, 4>;
extern template class TSha3<256, 15, 4>;

}  // namespace cryptolib
