/*
 * Tests a claimed group order in exact integers; a failed BIGNUM call counts as rejection.
 */
#include "cryptolib/ec/curve_order_checks.h"

namespace cryptolib::curve_checks {

bool InHasseInterval(const BIGNUM* n, uint32_t h, const BIGNUM* q, BN_CTX* ctx) {
  Bn hn(BN_dup(n)), diff(BN_new()), square(BN_new()), bound(BN_new());
  if (!hn || !diff || !square || !bound || h == 0 || !BN_mul_word(hn.get(), h)) return false;
  // Squaring makes the sign of diff irrelevant: q = 23, n = 7, h = 4 give diff 4, and 16 <= 92
  // passes.
  if (!BN_sub(diff.get(), hn.get(), q) || !BN_sub_word(diff.get(), 1) || !BN_sqr(square.get(), diff.get(), ctx) ||
      !BN_lshift(bound.get(), q, 2))
    return false;
  return BN_cmp(square.get(), bound.get()) <= 0;
}

bool OrderFits(const BIGNUM* n, uint32_t h, int maxBits, const BIGNUM* q, BN_CTX* ctx) {
  // The bit-length tests come first, sparing an oversized n the costly primality test.
  return BN_num_bits(n) >= 2 && BN_num_bits(n) <= maxBits && IsProbablePrime(n, ctx) && InHasseInterval(n, h, q, ctx);
}

}  // namespace cryptolib::curve_checks
