// Base of the entropy sources: a cache of raw entropy that the source refills
// and the generators read through GetBytes.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"

namespace cryptolib {

template <uint32_t N>
class TEntropyCache : public TMemAligner<16> {
 public:
  static constexpr uint32_t kCacheSize = N;

  TEntropyCache() = default;
  TEntropyCache(const TEntropyCache&) = delete;
  TEntropyCache& operator=(const TEntropyCache&) = delete;
  virtual ~TEntropyCache() { Drop(); }

  // Appends fresh entropy at cache[fill] until fill is N; 0 or a negative status.
  virtual int32_t Refill() = 0;

  // Writes `count` bytes, served from the top of the unread region, each byte
  // at most once. A failed refill, or one that adds nothing, ends the request
  // with a non-zero status; the caller then must not use `out`.
  int32_t GetBytes(uint8_t* out, uint32_t count) {
    while (count > 0) {
      if (count <= fill_) {
        fill_ -= count;
        std::memcpy(out, cache_ + fill_, count);
        SecureWipe(cache_ + fill_, count);
        return kOk;
      }
      std::memcpy(out, cache_, fill_);
      SecureWipe(cache_, fill_);
      out += fill_;
      count -= fill_;
      fill_ = 0;
      const int32_t status = Refill();
      if (status != kOk) return status;
      if (fill_ == 0) return kNotAvailable;
    }
    return kOk;
  }

  uint32_t FillCount() const { return fill_; }

  // Forgets the unread entropy (a forked child must not reuse its parent's).
  void Drop() {
    SecureWipe(cache_, N);
    fill_ = 0;
  }

 protected:
  alignas(16) uint8_t cache_[N] = {};
  uint32_t fill_ = 0;
};

}  // namespace cryptolib
