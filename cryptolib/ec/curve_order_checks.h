// The number checks of explicit curve parameters, on OpenSSL's BIGNUM: a
// probable prime, and a group size within the Hasse interval.
#pragma once

#include <openssl/bn.h>

#include <cstdint>
#include <memory>

namespace cryptolib::curve_checks {

struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
struct BnCtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using BnCtx = std::unique_ptr<BN_CTX, BnCtxFree>;

// The value of words (count of them, least significant first), or null.
inline Bn FromWords(const uint32_t* words, int count) {
  uint8_t bytes[4 * 40];
  if (count > 40) return nullptr;
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < 4; ++k) bytes[4 * i + k] = static_cast<uint8_t>(words[i] >> (8 * k));
  return Bn(BN_lebin2bn(bytes, 4 * count, nullptr));
}

inline bool IsProbablePrime(const BIGNUM* x, BN_CTX* ctx) { return BN_check_prime(x, ctx, nullptr) == 1; }

// h n in [q + 1 - 2 sqrt(q), q + 1 + 2 sqrt(q)]: (h n - q - 1)^2 <= 4 q.
// (Compiled once, in curve_order_checks.cpp: many files include this.)
bool InHasseInterval(const BIGNUM* n, uint32_t h, const BIGNUM* q, BN_CTX* ctx);

// n a probable prime of at most maxBits bits (and above 1), h n in the
// Hasse interval of q.
bool OrderFits(const BIGNUM* n, uint32_t h, int maxBits, const BIGNUM* q, BN_CTX* ctx);

}  // namespace cryptolib::curve_checks
