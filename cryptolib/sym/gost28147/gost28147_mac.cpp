/*
 * Keeps the running MAC in the cipher's own registers, which Finish reads out and clears, leaving
 * the key loaded for the next message.
 */
#include "cryptolib/sym/gost28147/gost28147_mac.h"

#include <cstring>

namespace cryptolib {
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
  cipher_.MacBlocks(blocks, count);
}

void TMAC_CBC<CGOST2814789>::Finish(uint8_t mac[kMacSize]) {
  if (fill_ > 0) {
    // With 3 bytes cached, bytes 3 to 7 become zero.
    std::memset(cache_ + fill_, 0, 8 - fill_);
    ProcessBlocks(cache_, 1);
  }
  const uint32_t n1 = cipher_.r1;
  for (int i = 0; i < 4; ++i) mac[i] = static_cast<uint8_t>(n1 >> (8 * i));
  Restart();
}

}  // namespace cryptolib
