// Block cache under every hash core (and the Poly1305 authenticator): collects
// input until a whole block is there and hands whole blocks to the core.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/secure_wipe.h"

namespace cryptolib {

template <uint32_t N>
class THashingCache : public TMemAligner<16> {
 public:
  static constexpr uint32_t kBlockSize = N;

  THashingCache() = default;
  THashingCache(const THashingCache&) = default;
  THashingCache& operator=(const THashingCache&) = default;
  virtual ~THashingCache() { WipeCache(); }

  // Consumes `count` whole blocks of N bytes; a count of 0 changes nothing.
  virtual void ProcessBlocks(const uint8_t* data, uint32_t count) = 0;

  // Whole blocks go straight from the caller's buffer to ProcessBlocks; only
  // a partial block is copied. Between calls the fill count stays below N.
  void Update(const void* data, uint32_t length) {
    if (length == 0) return;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    if (fill_ > 0) {
      const uint32_t room = N - fill_;
      const uint32_t take = length < room ? length : room;
      std::memcpy(cache_ + fill_, in, take);
      fill_ += take;
      if (fill_ < N) return;
      ProcessBlocks(cache_, 1);
      fill_ = 0;
      in += take;
      length -= take;
    }
    ProcessBlocks(in, length / N);
    fill_ = length % N;
    if (fill_ != 0) std::memcpy(cache_, in + (length - fill_), fill_);
  }

  uint32_t FillCount() const { return fill_; }

 protected:
  void WipeCache() {
    SecureWipe(cache_, N);
    fill_ = 0;
  }

  alignas(16) uint8_t cache_[N] = {};
  uint32_t fill_ = 0;
};

}  // namespace cryptolib
