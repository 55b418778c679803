// The pseudo-random bit generator of DSTU 4145-2002 over any block cipher of
// the library: every output bit costs two one-block encryptions,
//   X := E(I xor V), V := E(I xor X),
// and is the lowest bit of the first byte of X. The additional block A, once
// given, adds a second step X := E(A xor I xor V), V := E(I xor X) to every
// update.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/rng/drbg_params.h"
#include "cryptolib/rng/rand_cache.h"

namespace cryptolib {

template <uint32_t N, class C, class E>
class TDSTU41452002_DRBG final : public TRandCache<N> {
 public:
  static constexpr uint32_t b = C::kBlockBytes;
  static constexpr uint32_t k = C::kKeyBytes;
  static constexpr uint32_t kBlockSize = b;
  static constexpr uint32_t kStrength = 8 * k;
  static constexpr uint32_t kParamCount = 7;

  TDSTU41452002_DRBG() = default;
  ~TDSTU41452002_DRBG() override {
    counter_ = 0;
    for (uint8_t* block : {a_, d_, i_, v_, x_}) SecureWipe(block, b);
  }

  // The arguments are not read: the block A is the mechanism's own.
  int32_t Update(const uint8_t*, uint32_t) override {
    Step(nullptr);
    if (aSet_) Step(a_);
    return kOk;
  }

  int32_t BeginRefill() override { return kOk; }

  // Up to b bytes, eight steps a byte, the first step's bit in bit 7; a
  // cipher that runs the steps as one chain of its own does so.
  int32_t NextBlock() override {
    const uint32_t room = N - this->fill_;
    const uint32_t n = room < b ? room : b;
    if constexpr (requires { cipher_.OutputBytes(i_, v_, x_, this->cache_, n); }) {
      if (cipher_.OutputBytes(i_, v_, x_, this->cache_ + this->fill_, n)) {
        this->fill_ += n;
        return kOk;
      }
    }
    for (uint32_t j = 0; j < n; ++j) {
      uint8_t byte = 0;
      for (int bit = 0; bit < 8; ++bit) {
        Step(nullptr);
        byte = uint8_t((byte << 1) | (x_[0] & 1));
      }
      this->cache_[this->fill_++] = byte;
    }
    return kOk;
  }

  // A reseed draws a new key and mask block I; V runs on. A failed read or a
  // refused key changes nothing, and the next request tries again.
  int32_t CheckReseed() override {
    if (!limits_.ReseedDue(counter_)) {
      ++counter_;
      return kOk;
    }
    uint8_t key[k], mask[b];
    int32_t status = entropy_.GetBytes(key, k);
    if (status == kOk) status = entropy_.GetBytes(mask, b);
    if (status == kOk) status = cipher_.InstallKey(key);
    if (status == kOk) {
      std::memcpy(i_, mask, b);
      Update(nullptr, 0);
      counter_ = 1;
    }
    SecureWipe(key, k);
    SecureWipe(mask, b);
    return status;
  }

  // Instantiation: key from entropy; V from the personalisation string (at
  // most b bytes, zero-filled) or from entropy; V ^= D (D from entropy unless
  // given); I := E(V). X stays zero until the first step.
  int32_t Seed(const uint8_t* personalisation, uint32_t length) {
    SecureWipe(i_, b);
    SecureWipe(v_, b);
    SecureWipe(x_, b);
    counter_ = 0;
    uint8_t key[k];
    int32_t status = entropy_.GetBytes(key, k);
    if (status == kOk) status = cipher_.InstallKey(key);
    SecureWipe(key, k);
    if (status != kOk) return status;
    if (personalisation != nullptr && length != 0) FillField(v_, b, personalisation, length);
    else status = entropy_.GetBytes(v_, b);
    if (status == kOk && !dSet_) status = entropy_.GetBytes(d_, b);
    if (status != kOk) {
      SecureWipe(v_, b);
      return status;
    }
    for (uint32_t j = 0; j < b; ++j) v_[j] ^= d_[j];
    cipher_.Encrypt(v_, i_);
    counter_ = 1;
    return kOk;
  }

  // Indexes 0 to 6 (the front has checked the range and the pointer).
  // Shorter values fill their field from the start, the rest zero.
  int32_t SetParam(uint32_t index, const void* data, uint32_t length, uint32_t form) {
    switch (index) {
      case 0:
        return cipher_.SetSBoxParam(data, length, form);
      case 1: {
        if (length > k) return kBadValue;
        uint8_t key[k];
        FillField(key, k, data, length);
        const int32_t status = cipher_.InstallKey(key);
        SecureWipe(key, k);
        return status;
      }
      case 2:
        return cipher_.SetMatrixParam(data, length);
      case 3:
      case 4:
        if (length > b) return kBadLength;
        FillField(index == 3 ? a_ : d_, b, data, length);
        (index == 3 ? aSet_ : dSet_) = true;
        return kOk;
      default:
        return limits_.Set(index, data, length);
    }
  }

  // The block A is passed whole to every request.
  const uint8_t* AdditionalInput() const { return a_; }
  uint32_t AdditionalInputLength() const { return b; }

  void ForgetAfterFork() {
    this->DropOutput();
    entropy_.Drop();
    counter_ = 0;
  }

 private:
  // X := E(mask xor I xor V), V := E(I xor X); mask null for the plain step.
  void Step(const uint8_t* mask) {
    uint8_t t[b];
    for (uint32_t j = 0; j < b; ++j) t[j] = uint8_t(i_[j] ^ v_[j] ^ (mask != nullptr ? mask[j] : 0));
    cipher_.Encrypt(t, x_);
    for (uint32_t j = 0; j < b; ++j) t[j] = uint8_t(i_[j] ^ x_[j]);
    cipher_.Encrypt(t, v_);
    SecureWipe(t, b);
  }

  C cipher_;
  E entropy_;
  uint8_t a_[b] = {};
  uint8_t d_[b] = {};
  TDrbgLimits limits_;
  uint32_t counter_ = 0;
  uint8_t i_[b] = {};
  uint8_t v_[b] = {};
  uint8_t x_[b] = {};
  bool aSet_ = false;
  bool dSet_ = false;
};

}  // namespace cryptolib
