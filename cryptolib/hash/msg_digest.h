// THash<core>: the IHash object over one hash core, with the state word that
// guards the calling order and the algorithm code it was made for.
#pragma once

#include <cstdint>
#include <new>

#include "cryptolib/common/constant_time.h"
#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"
#include "cryptolib/hash/ihash.h"

namespace cryptolib {

template <class Core>
class THash final : public TMemAligner<16>, public IHash {
 public:
  static constexpr uint32_t kRunning = 0x80000000u;       // Init done, Final not yet
  static constexpr uint32_t kUpdateEnabled = 0x40000000u;

  explicit THash(uint32_t code) : code_(code) {}

  int32_t Release() override {
    delete this;
    return kOk;
  }
  uint32_t GetAlgorithm() override { return code_; }
  uint32_t GetParamCount() override { return Core::kParamCount; }
  uint32_t GetBlockSize() override { return Core::kBlockSize; }
  uint32_t GetHashSize() override { return Core::kHashSize; }
  uint32_t GetStateSize() override { return Core::kStateSize; }

  int32_t SetParam(uint32_t index, const void* value, uint32_t length, uint32_t form) override {
    if (index >= Core::kParamCount) return kParamOutOfRange;
    if (value == nullptr) return kNullPointer;
    if constexpr (Core::kParamCount == 0) {
      (void)length;
      (void)form;
      return kParamOutOfRange;
    } else {
      const int32_t status = core_.SetParam(index, value, length, form);
      if (status >= 0) state_ |= 1u << index;
      return status;
    }
  }

  int32_t GetParam(uint32_t index, void* buffer, uint32_t* length, uint32_t* form) override {
    if (index >= Core::kParamCount) return kParamOutOfRange;
    if constexpr (requires(const Core& c) { c.GetParam(index, buffer, length, form); }) {
      return core_.GetParam(index, buffer, length, form);
    } else {
      return kHashParamWriteOnly;
    }
  }

  int32_t Init(const void* startVector, uint32_t length) override {
    const int32_t status = core_.Init(startVector, length);
    if (status >= 0) state_ |= kRunning;
    return status;
  }

  int32_t Update(const void* data, uint32_t length) override {
    if ((state_ & kRunning) == 0) return kNotReady;
    if ((state_ & kUpdateEnabled) == 0) return kMissingKey;
    core_.Update(data, length);
    return kOk;
  }

  // A finish belongs to a running computation: a second one, or one before
  // Init, would start from a cache the core does not expect.
  int32_t Final() override { return FinalBits(0, 0); }

  int32_t FinalBits(uint8_t lastBits, uint32_t bitCount) override {
    if ((state_ & kRunning) == 0) return kNotReady;
    state_ &= ~kRunning;
    return core_.Final(lastBits, bitCount);
  }

  int32_t GetHashValue(void* buffer, uint32_t length) override {
    if (buffer == nullptr) return kNullPointer;
    core_.ReadHashValue(static_cast<uint8_t*>(buffer), length);
    return kOk;
  }

  // An empty comparison would accept anything, so it is refused.
  int32_t VerifyHashValue(const void* expected, uint32_t length) override {
    if (expected == nullptr) return kNullPointer;
    if (length == 0) return kBadValue;
    const uint32_t n = length < Core::kHashSize ? length : Core::kHashSize;
    uint8_t value[Core::kHashSize];
    core_.ReadHashValue(value, n);
    const bool equal = ConstantTimeEqual(value, expected, n);
    SecureWipe(value, sizeof(value));
    return equal ? kOk : kCheckFailed;
  }

  int32_t Clone(IHash** out) override {
    if (out == nullptr) return kNullPointer;
    // Releasing the old object first would destroy the source itself.
    if (*out == static_cast<IHash*>(this)) return kBadValue;
    if (*out != nullptr) {
      (*out)->Release();
      *out = nullptr;
    }
    THash* copy = new THash(code_);
    if (copy == nullptr) return kNotCreated;
    copy->core_ = core_;
    copy->state_ = state_;
    *out = copy;
    return kOk;
  }

 private:
  ~THash() = default;  // the core wipes itself

  Core core_;
  uint32_t state_ = kUpdateEnabled;
  uint32_t code_;
};

}  // namespace cryptolib
