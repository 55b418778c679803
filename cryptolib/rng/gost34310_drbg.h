// The GOST 34.310-95 hash-chain generator: every output block is the next
// link V := H(V); the state update hashes V, a separator byte and the held
// additional input onto the running hash core, as HMAC_DRBG does with HMAC
// but with the plain hash and no key.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/rng/drbg_params.h"
#include "cryptolib/rng/rand_cache.h"

namespace cryptolib {

template <uint32_t N, class H, class E>
class TGOST3431095DRBG final : public TRandCache<N> {
 public:
  static constexpr uint32_t L = H::kHashSize;
  static constexpr uint32_t kEntropyBytes = DrbgEntropyBytes(L);
  static constexpr uint32_t kBlockSize = L;
  static constexpr uint32_t kStrength = 8 * L;
  static constexpr uint32_t kParamCount = 7;

  TGOST3431095DRBG() { std::memset(v_, 0x01, L); }
  ~TGOST3431095DRBG() override {
    counter_ = 0;
    std::memset(v_, 0x01, L);
  }

  // Both calls of a request do the same: the arguments are not read.
  int32_t Update(const uint8_t*, uint32_t) override {
    FirstStage(nullptr, 0);
    SecondStage();
    return kOk;
  }

  int32_t BeginRefill() override { return kOk; }

  int32_t NextBlock() override {
    hash_.Init(nullptr, 0);
    hash_.Update(v_, L);
    hash_.Final(0, 0);
    hash_.ReadHashValue(v_, L);
    this->AppendBlock(v_, L);
    return kOk;
  }

  // A failed entropy read leaves V and the counter as they were, so the next
  // request tries again.
  int32_t CheckReseed() override {
    if (!inputs_.limits.ReseedDue(counter_)) {
      ++counter_;
      return kOk;
    }
    uint8_t entropy[kEntropyBytes];
    const int32_t status = entropy_.GetBytes(entropy, kEntropyBytes);
    if (status == kOk) {
      FirstStage(entropy, kEntropyBytes);
      SecondStage();
      counter_ = 1;
    }
    SecureWipe(entropy, kEntropyBytes);
    return status;
  }

  // Instantiation takes no personalisation string (-16): the seed material is
  // the entropy and the nonce of SetParam 4. The first stage runs at once, so
  // V, and with it the first output block, depends on the seed.
  int32_t Seed(const uint8_t* personalisation, uint32_t) {
    if (personalisation != nullptr) return kNotReady;
    if (hash_.Init(nullptr, 0) != kOk) return kNotReady;
    uint8_t entropy[kEntropyBytes];
    const int32_t status = entropy_.GetBytes(entropy, kEntropyBytes);
    if (status == kOk) {
      hash_.Update(entropy, kEntropyBytes);
      if (inputs_.nonce.Length() != 0) hash_.Update(inputs_.nonce.Data(), inputs_.nonce.Length());
      FirstStage(nullptr, 0);
      counter_ = 1;
    }
    SecureWipe(entropy, kEntropyBytes);
    return status;
  }

  // Indexes 0 to 6 (the front has checked the range and the pointer); there
  // is no key, so index 1 is refused.
  int32_t SetParam(uint32_t index, const void* data, uint32_t length, uint32_t) {
    if (index == 1) return length <= L ? kWrongCategory : kBadValue;
    return inputs_.Set(index, data, length);
  }

  const uint8_t* AdditionalInput() const { return inputs_.addin.Data(); }
  uint32_t AdditionalInputLength() const { return inputs_.addin.Length(); }

  void ForgetAfterFork() {
    this->DropOutput();
    entropy_.Drop();
    counter_ = 0;
  }

 private:
  // Continues the running hash: V || 0x00 || X || A, finished into V.
  void FirstStage(const uint8_t* x, uint32_t xLength) {
    static const uint8_t kZero = 0x00;
    hash_.Update(v_, L);
    hash_.Update(&kZero, 1);
    if (xLength != 0) hash_.Update(x, xLength);
    if (inputs_.addin.Length() != 0) hash_.Update(inputs_.addin.Data(), inputs_.addin.Length());
    hash_.Final(0, 0);
    hash_.ReadHashValue(v_, L);
  }

  // Only with additional input: V := H(V || 0x01 || A) from a fresh start.
  void SecondStage() {
    if (inputs_.addin.Length() == 0) return;
    static const uint8_t kOne = 0x01;
    hash_.Init(nullptr, 0);
    hash_.Update(v_, L);
    hash_.Update(&kOne, 1);
    hash_.Update(inputs_.addin.Data(), inputs_.addin.Length());
    hash_.Final(0, 0);
    hash_.ReadHashValue(v_, L);
  }

  H hash_;
  E entropy_;
  TDrbgInputs inputs_;
  uint8_t v_[L];
  uint32_t counter_ = 0;
};

}  // namespace cryptolib
