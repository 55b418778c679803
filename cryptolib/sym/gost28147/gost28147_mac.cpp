#include "cryptolib/sym/gost28147/gost28147_mac.h"

#include <cstring>

namespace cryptolib {
namespace {
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
}  // namespace

TMAC_CBC<CGOST2814789>::~TMAC_CBC() {
  cipher_.WipeKey();
  WipeCache();
}

void TMAC_CBC<CGOST2814789>::Restart() {
  cipher_.r1 = 0;
  cipher_.r2 = 0;
  WipeCache();
}

void TMAC_CBC<CGOST2814789>::ProcessBlocks(const uint8_t* blocks, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i, blocks += 8) {
    cipher_.r1 ^= Le32(blocks);
    cipher_.r2 ^= Le32(blocks + 4);
    cipher_.MacBlock();
  }
}

void TMAC_CBC<CGOST2814789>::Finish(uint8_t mac[kMacSize]) {
  if (fill_ > 0) {
    std::memset(cache_ + fill_, 0, 8 - fill_);
    ProcessBlocks(cache_, 1);
  }
  const uint32_t n1 = cipher_.r1;
  for (int i = 0; i < 4; ++i) mac[i] = static_cast<uint8_t>(n1 >> (8 * i));
  Restart();
}

}  // namespace cryptolib
