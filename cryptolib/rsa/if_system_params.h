// The immutable parameters shared by every RSA object of one factory call:
// the modulus size, the key-generation mode and the default public exponent.
#pragma once

#include <cstdint>

#include "cryptolib/common/mem_aligner.h"

namespace cryptolib {

template <int N>
class IIFSystemParams {
 public:
  virtual ~IIFSystemParams() = default;
  virtual uint32_t GetBits() const = 0;
  virtual uint32_t GetMode() const = 0;
  virtual uint32_t GetDefaultExponent() const = 0;
};

// Modes: 0 serial key generation, 1 two sections, 2 two sections with
// two-section reductions, 3 and 4 two sections with team reductions.
inline constexpr uint32_t kRSALargestMode = 4;

template <int N>
class TIFSystemParams final : public IIFSystemParams<N>, public TMemAligner<16> {
 public:
  TIFSystemParams(uint32_t mode, uint32_t defaultExponent) : mode_(mode), defaultExponent_(defaultExponent) {}

  uint32_t GetBits() const override { return N; }
  uint32_t GetMode() const override { return mode_; }
  uint32_t GetDefaultExponent() const override { return defaultExponent_; }

 private:
  const uint32_t mode_;
  const uint32_t defaultExponent_;
};

}  // namespace cryptolib
