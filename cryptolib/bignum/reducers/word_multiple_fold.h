// Reduction modulo p = 2^N - c for N a multiple of 32 and a one-word c
// below 2^15 (the DSTU 9041 primes), by folding: 2^N = c (mod p), so the
// high half H of x = L + 2^N H folds onto the low half as c H, the word that
// c H carries past bit N folds once more (times c), and what still lies at
// or above p goes by two masked subtractions of p. One routine per N serves
// every c: c and p are read from the caller. The steps do not depend on x.
#pragma once

#include <cstdint>

#include "cryptolib/common/constant_time.h"

namespace cryptolib {

template <int N>
struct TWordMultipleFold {
  static_assert(N % 32 == 0, "the high half starts at a word boundary");
  static constexpr int W = N / 32;

  // out (W + 1 words, word W zero) = x mod p, x of 2W words below 2^(2N);
  // p of W words (p = 2^N - c), c below 2^15. out may be x.
  static void Reduce(const uint32_t* x, const uint32_t* p, uint32_t c, uint32_t* out) {
    // r (W + 1 words) = L + (c H mod 2^N); t = c H div 2^N, below c.
    uint32_t r[W + 1];
    uint64_t product = 0, sum = 0;
    for (int i = 0; i < W; ++i) {
      product += uint64_t(c) * x[W + i];
      sum += uint64_t(x[i]) + static_cast<uint32_t>(product);
      product >>= 32;
      r[i] = static_cast<uint32_t>(sum);
      sum >>= 32;
    }
    r[W] = static_cast<uint32_t>(sum);  // the overflow count o, 0 or 1
    const uint32_t t = static_cast<uint32_t>(product);
    // r += t c (below 2^30, one word): the overflow count may reach 2.
    sum = uint64_t(t) * c;
    for (int i = 0; i <= W; ++i) {
      sum += r[i];
      r[i] = static_cast<uint32_t>(sum);
      sum >>= 32;
    }
    // r + o 2^N is below 2^(N+1) + c^2, under 3p: two masked subtractions of
    // p over W + 1 words. A subtraction that borrows from word W lowers the
    // overflow count with it; one that does not leaves the count alone.
    uint32_t prime[W + 1], diff[W + 1];
    for (int i = 0; i < W; ++i) prime[i] = p[i];
    prime[W] = 0;
    for (int round = 0; round < 2; ++round) {
      const uint32_t borrow = SubtractWords(r, prime, diff, W + 1);
      SelectWords(MaskFromBit(borrow ^ 1u), diff, r, r, W + 1);
    }
    for (int i = 0; i <= W; ++i) out[i] = r[i];
  }
};

}  // namespace cryptolib
