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

// Keccak-f[1600] on the 25 lanes (lane x + 5y at index x + 5y), on three
// paths with the same results: the portable rounds, the rounds compiled for
// BMI1 and BMI2 (ANDN for chi, RORX for the rotations), and the 25 lanes
// held in AVX-512 registers (keccak_avx512.h).
enum class KeccakPath { kPortable, kBmi, kAvx512 };
// Whether the processor runs the path (the portable one always; the others
// not when VY_PORTABLE_CRYPTO forces the portable code). Read once per process.
bool KeccakPathInUse(KeccakPath path);
bool KeccakBmiInUse();
// AVX-512 where in use, else BMI where in use, else the portable path.
KeccakPath KeccakFastestPath();

// The permutation on the fastest path, and on the portable one.
void KeccakF1600(uint64_t lanes[25]);
void KeccakF1600Portable(uint64_t lanes[25]);

// For each of `blocks` blocks of 8 * RateLanes bytes at data: XORs the block
// into the first RateLanes lanes (little-endian words) and permutes, on
// `path` (which must be in use). Built for the rates of the cores below:
// RateLanes 9, 13, 17, 18 and 21.
template <uint32_t RateLanes>
void KeccakAbsorb(KeccakPath path, uint64_t lanes[25], const uint8_t* data, uint32_t blocks);
extern template void KeccakAbsorb<18>(KeccakPath, uint64_t*, const uint8_t*, uint32_t);
extern template void KeccakAbsorb<17>(KeccakPath, uint64_t*, const uint8_t*, uint32_t);
extern template void KeccakAbsorb<13>(KeccakPath, uint64_t*, const uint8_t*, uint32_t);
extern template void KeccakAbsorb<9>(KeccakPath, uint64_t*, const uint8_t*, uint32_t);
extern template void KeccakAbsorb<21>(KeccakPath, uint64_t*, const uint8_t*, uint32_t);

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

  // The fastest path (true, the default) or the portable one (false); tests
  // compare the two.
  static bool HardwareInUse() { return KeccakFastestPath() != KeccakPath::kPortable; }
  void UseHardware(bool on) { path_ = on ? KeccakFastestPath() : KeccakPath::kPortable; }

 private:
  alignas(16) uint64_t lanes_[25] = {};
  KeccakPath path_ = KeccakFastestPath();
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
