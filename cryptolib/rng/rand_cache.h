// Base of every generator mechanism: a cache of generated output, served from
// the top of its unread region and refilled block by block ahead of demand.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"

namespace cryptolib {

template <uint32_t N>
class TRandCache : public TMemAligner<16> {
 public:
  static constexpr uint32_t kCacheSize = N;

  TRandCache() = default;
  TRandCache(const TRandCache&) = delete;
  TRandCache& operator=(const TRandCache&) = delete;
  virtual ~TRandCache() { DropOutput(); }

  // The mechanism's four steps, in the order Generate uses them.
  virtual int32_t Update(const uint8_t* data, uint32_t length) = 0;  // per-request state update
  virtual int32_t BeginRefill() = 0;                                 // before each refill
  virtual int32_t NextBlock() = 0;                                   // appends one block at cache[fill]
  virtual int32_t CheckReseed() = 0;                                 // counts requests, reseeds when due

  // Writes `length` bytes of output with block size B. A failed reseed check
  // is returned before anything is written: no output from a state that
  // should have been reseeded.
  template <uint32_t B>
  int32_t Generate(uint8_t* out, uint32_t length, const uint8_t* addin, uint32_t addinLength) {
    const int32_t status = CheckReseed();
    if (status != kOk) return status;
    if (addin != nullptr && addinLength != 0) Update(addin, addinLength);
    while (length > 0) {
      const uint32_t take = length < fill_ ? length : fill_;
      fill_ -= take;
      std::memcpy(out, cache_ + fill_, take);
      SecureWipe(cache_ + fill_, take);  // each output byte leaves the cache once
      out += take;
      length -= take;
      BeginRefill();
      // Each call appends min(B, N - fill) bytes, so this brings fill to N.
      const uint32_t blocks = (N - fill_ + B - 1) / B;
      for (uint32_t i = 0; i < blocks; ++i) NextBlock();
    }
    Update(nullptr, 0);
    return kOk;
  }

  uint32_t FillCount() const { return fill_; }

  // Forgets every cached byte (after a fork the parent may hand out the same).
  void DropOutput() {
    SecureWipe(cache_, N);
    fill_ = 0;
  }

 protected:
  // Appends up to `length` bytes of `block`, as far as the cache has room.
  void AppendBlock(const uint8_t* block, uint32_t length) {
    const uint32_t n = length < N - fill_ ? length : N - fill_;
    std::memcpy(cache_ + fill_, block, n);
    fill_ += n;
  }

  alignas(16) uint8_t cache_[N] = {};
  uint32_t fill_ = 0;
};

}  // namespace cryptolib
