// The MAC mode of GOST 28147-89 (imitovstavka): 8-byte blocks XORed into the
// register and run through the 16-step MAC cycle; the MAC is the first
// register word. Used by the GOST 28147 key wrap.
#pragma once

#include <cstdint>

#include "cryptolib/common/hashing_cache.h"
#include "cryptolib/sym/gost28147/gost28147_core.h"

namespace cryptolib {

template <class C>
class TMAC_CBC;

template <>
class TMAC_CBC<CGOST2814789> final : public THashingCache<8> {
 public:
  static constexpr uint32_t kMacSize = 4;

  TMAC_CBC() = default;
  ~TMAC_CBC() override;

  void SetKey(const uint8_t key[32]) { cipher_.LoadKey(key); }
  int32_t SetSBox(uint32_t id, const void* data, uint32_t length, uint32_t form) {
    return cipher_.SetSBox(id, data, length, form);
  }

  // A zero register and an empty cache: a new message.
  void Restart();

  // Zero-pads a partial last block, takes the MAC and restarts.
  void Finish(uint8_t mac[kMacSize]);

  void ProcessBlocks(const uint8_t* blocks, uint32_t count) override;

  uint32_t RegisterN1() const { return cipher_.r1; }
  uint32_t RegisterN2() const { return cipher_.r2; }

 private:
  CGOST2814789 cipher_;
};

}  // namespace cryptolib
