// HMAC_DRBG (SP 800-90A) over the library's HMAC objects, producing into the
// output cache of TRandCache.
//
// Seed material is entropy || personalisation (at most E/2 bytes, from
// Instantiate) || nonce (SetParam 4): the standard's nonce and personalisation
// string change places. The stored additional input (SetParam 3) enters every
// request and every reseed; the counter counts reseed checks and updates.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/hash/hmac.h"
#include "cryptolib/rng/drbg_params.h"
#include "cryptolib/rng/rand_cache.h"

namespace cryptolib {

template <uint32_t N, class Mac, class E>
class THMACDRBG final : public TRandCache<N> {
 public:
  static constexpr uint32_t L = Mac::kMacSize;
  static constexpr uint32_t kEntropyBytes = DrbgEntropyBytes(L);
  static constexpr uint32_t kBlockSize = L;
  static constexpr uint32_t kStrength = 8 * L;
  static constexpr uint32_t kParamCount = 7;

  THMACDRBG() = default;
  ~THMACDRBG() override {
    counter_ = 0;
    std::memset(v_, 0x01, L);
    SecureWipe(key_, L);
  }

  int32_t Update(const uint8_t* data, uint32_t length) override {
    Mix(data, length);
    ++counter_;
    return kOk;
  }

  int32_t BeginRefill() override { return kOk; }

  int32_t NextBlock() override {
    Hmac(v_, L, nullptr, 0, nullptr, 0, v_);
    this->AppendBlock(v_, L);
    return kOk;
  }

  // A failed entropy read leaves the counter as it was, so the next request
  // tries again.
  int32_t CheckReseed() override {
    if (!inputs_.limits.ReseedDue(counter_)) {
      ++counter_;
      return kOk;
    }
    std::vector<uint8_t> seed(kEntropyBytes + inputs_.addin.Length());
    int32_t status = entropy_.GetBytes(seed.data(), kEntropyBytes);
    if (status == kOk) {
      inputs_.addin.CopyTo(seed.data() + kEntropyBytes);
      Mix(seed.data(), static_cast<uint32_t>(seed.size()));
      counter_ = 1;
    }
    SecureWipe(seed.data(), seed.size());
    return status;
  }

  // Instantiation: Key = 0x00.., V = 0x01.., then the update with the seed
  // material. A failure leaves the starting values, never a usable state.
  int32_t Seed(const uint8_t* personalisation, uint32_t length) {
    SecureWipe(key_, L);
    std::memset(v_, 0x01, L);
    counter_ = 0;
    const uint32_t pers = PersonalisationBytes(personalisation, length, kEntropyBytes);
    std::vector<uint8_t> seed(kEntropyBytes + pers + inputs_.nonce.Length());
    int32_t status = entropy_.GetBytes(seed.data(), kEntropyBytes);
    if (status == kOk) {
      if (pers != 0) std::memcpy(seed.data() + kEntropyBytes, personalisation, pers);
      inputs_.nonce.CopyTo(seed.data() + kEntropyBytes + pers);
      Mix(seed.data(), static_cast<uint32_t>(seed.size()));
      counter_ = 1;
    }
    SecureWipe(seed.data(), seed.size());
    return status;
  }

  // Indexes 0 to 6 (the front has checked the range and the pointer).
  int32_t SetParam(uint32_t index, const void* data, uint32_t length, uint32_t form) {
    if constexpr (Mac::kParamCount != 0) {
      if (ForwardsToHash(index)) return mac_.SetParam(index, data, length, form);
    } else {
      (void)form;
    }
    switch (index) {
      case 1: {
        if (length > L) return kBadValue;
        uint8_t key[L];
        FillField(key, L, data, length);
        const int32_t status = mac_.SetKey(key, 8 * L);
        SecureWipe(key, L);
        return status;
      }
      default:
        return inputs_.Set(index, data, length);
    }
  }

  const uint8_t* AdditionalInput() const { return inputs_.addin.Data(); }
  uint32_t AdditionalInputLength() const { return inputs_.addin.Length(); }

  void ForgetAfterFork() {
    this->DropOutput();
    entropy_.Drop();
    counter_ = 0;
  }

 private:
  // GOST 34.311 takes its own parameters at indexes 0 to 4, DSTU 7564 at 0
  // and 1; the other hashes have none.
  static bool ForwardsToHash(uint32_t index) { return index < Mac::kParamCount; }

  // HMAC(Key, a || b || c) into out (L bytes); every computation keys afresh.
  void Hmac(const uint8_t* a, uint32_t aLength, const uint8_t* b, uint32_t bLength, const uint8_t* c,
            uint32_t cLength, uint8_t* out) {
    mac_.SetKey(key_, 8 * L);
    mac_.Init();
    mac_.Update(a, aLength);
    if (bLength != 0) mac_.Update(b, bLength);
    if (cLength != 0) mac_.Update(c, cLength);
    mac_.Final();
    mac_.ReadHashValue(out, L);
  }

  // The HMAC_DRBG update function with provided data.
  void Mix(const uint8_t* data, uint32_t length) {
    static const uint8_t kZero = 0x00, kOne = 0x01;
    Hmac(v_, L, &kZero, 1, data, length, key_);
    Hmac(v_, L, nullptr, 0, nullptr, 0, v_);
    if (length == 0) return;
    Hmac(v_, L, &kOne, 1, data, length, key_);
    Hmac(v_, L, nullptr, 0, nullptr, 0, v_);
  }

  Mac mac_;
  E entropy_;
  TDrbgInputs inputs_;
  uint8_t v_[L] = {};
  uint8_t key_[L] = {};
  uint32_t counter_ = 0;
};

}  // namespace cryptolib
