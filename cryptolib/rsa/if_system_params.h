// The folder rsa: RSA (integer factorisation) keys, encryption and signatures:
// parameters (TIFSystemParams, this header), prime and key generation, the CRT
// private key, the encryptor, decryptor, signer and verifier. Relies on rings,
// bignum, front and common.
//
// The immutable parameters shared by every RSA object of one factory call:
// the modulus size, the key-generation mode and the default public exponent.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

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

// A new parameters object for mode 0 ... 4 with the default exponent 3, in
// a shared pointer; empty when memory is short (never an exception).
template <int N>
std::shared_ptr<TIFSystemParams<N>> MakeIFSystemParams(uint32_t mode) {
  auto* raw = new TIFSystemParams<N>(mode, 3);
  if (raw == nullptr) return {};
  try {
    // The control block comes from the standard allocator; on failure the
    // shared pointer's constructor deletes raw itself.
    return std::shared_ptr<TIFSystemParams<N>>(raw);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace cryptolib
