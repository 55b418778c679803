// TRNG<M>: the public generator object around one mechanism. It serialises
// every call into the mechanism with its mutex, records instantiation and the
// parameters set in its state word, and keeps the code it was created for.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "cryptolib/common/irng.h"
#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/status.h"

namespace cryptolib {

template <class M>
class TRNG final : public virtual IRNG, public TMemAligner<16> {
 public:
  static constexpr uint32_t kInstantiated = 0x80000000u;

  explicit TRNG(uint32_t code) : code_(code) {}

  // A failed seeding leaves the object not instantiated, whatever it was
  // before: its previous state is gone or no longer fresh.
  int32_t Instantiate(const void* personalisation, uint32_t length) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const int32_t status = mechanism_.Seed(static_cast<const uint8_t*>(personalisation), length);
    if (status == kOk) {
      pid_ = getpid();
      state_.fetch_or(kInstantiated);
    } else {
      state_.fetch_and(~kInstantiated);
    }
    return status;
  }

  int32_t CheckInstantiated() override { return Instantiated() ? kOk : kNotReady; }

  int32_t Release() override {
    delete this;
    return kOk;
  }

  bool GenerateBit() override { return (GenerateByte() & 1) != 0; }

  uint8_t GenerateByte() override {
    std::lock_guard<std::mutex> lock(mutex_);
    uint8_t byte = 0;
    if (!Instantiated() || Produce(&byte, 1) != kOk) return 0;
    return byte;
  }

  int32_t GenerateRandom(void* out, uint32_t length) override {
    if (!Instantiated()) return kNotReady;
    if (out == nullptr || length == 0) return kNullPointer;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Instantiated()) return kNotReady;  // a failed re-instantiation came first
    return Produce(static_cast<uint8_t*>(out), length);
  }

  uint32_t GetAlgorithmCode() override { return code_; }
  uint32_t GetStrength() override { return M::kStrength; }
  uint32_t GetParamCount() override { return M::kParamCount; }

  int32_t SetParam(uint32_t index, const void* data, uint32_t length, uint32_t form) override {
    if (index >= M::kParamCount) return kParamOutOfRange;
    std::lock_guard<std::mutex> lock(mutex_);
    if (data == nullptr) return kNullPointer;
    const int32_t status = mechanism_.SetParam(index, data, length, form);
    if (status == kOk) state_.fetch_or(1u << index);
    return status;
  }

 private:
  ~TRNG() = default;

  bool Instantiated() const { return (state_.load() & kInstantiated) != 0; }

  // A forked child must not repeat its parent's output: it forgets the cached
  // output and entropy and reseeds before serving.
  int32_t Produce(uint8_t* out, uint32_t length) {
    const pid_t pid = getpid();
    if (pid != pid_) {
      mechanism_.ForgetAfterFork();
      pid_ = pid;
    }
    return mechanism_.template Generate<M::kBlockSize>(out, length, mechanism_.AdditionalInput(),
                                                       mechanism_.AdditionalInputLength());
  }

  std::mutex mutex_;
  std::atomic<uint32_t> state_{0};
  const uint32_t code_;
  pid_t pid_ = 0;
  M mechanism_;
};

}  // namespace cryptolib
