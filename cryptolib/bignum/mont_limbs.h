// Montgomery products on L 64-bit limbs modulo an odd m < 2^(64L), with
// R = 2^(64L): a b R^-1 mod m for a, b < m, fully reduced. Below the
// Karatsuba size the product and the reduction are fused (CIOS: one pass per
// limb of a adds a[i] b and a multiple of m that clears the low limb); above
// it a full product is followed by a separate reduction, so the product can
// use Karatsuba. Constant time: fixed loops, the last subtraction by mask.
#pragma once

#include "cryptolib/bignum/limb_ops.h"
#include "cryptolib/bignum/limb_products.h"

namespace cryptolib::limbs {

template <int L>
struct TMontLimbs {
  // r = t - m when t (L limbs and the top limb `top`, below 2m) is at least
  // m, otherwise t.
  static void FinalSubtract(u64* r, const u64* t, u64 top, const u64* m) {
    u64 d[L];
    const u64 borrow = Sub(d, t, m, L);
    const u64 keepT = MaskIfZero(top) & (0 - borrow);
    Select(r, keepT, t, d, L);
  }

  // Fused product and reduction; r may be a or b.
  static void MulFused(u64* r, const u64* a, const u64* b, const u64* m, u64 m0inv) {
    u64 t[L + 2] = {};
    for (int i = 0; i < L; ++i) {
      u64 c = 0;
#pragma GCC unroll 8
      for (int j = 0; j < L; ++j) {
        const u128 p = static_cast<u128>(a[i]) * b[j] + t[j] + c;
        t[j] = static_cast<u64>(p);
        c = static_cast<u64>(p >> 64);
      }
      u128 s = static_cast<u128>(t[L]) + c;
      t[L] = static_cast<u64>(s);
      t[L + 1] = static_cast<u64>(s >> 64);
      const u64 q = t[0] * m0inv;
      u128 p = static_cast<u128>(q) * m[0] + t[0];
      c = static_cast<u64>(p >> 64);
#pragma GCC unroll 8
      for (int j = 1; j < L; ++j) {
        p = static_cast<u128>(q) * m[j] + t[j] + c;
        t[j - 1] = static_cast<u64>(p);
        c = static_cast<u64>(p >> 64);
      }
      s = static_cast<u128>(t[L]) + c;
      t[L - 1] = static_cast<u64>(s);
      t[L] = t[L + 1] + static_cast<u64>(s >> 64);
    }
    FinalSubtract(r, t, t[L], m);
  }

  // r = t R^-1 mod m for a 2L-limb t below m R; t is overwritten.
  static void Reduce(u64* r, u64* t, const u64* m, u64 m0inv) {
    u64 extra = 0;
    for (int i = 0; i < L; ++i) {
      const u64 q = t[i] * m0inv;
      u64 c = 0;
#pragma GCC unroll 8
      for (int j = 0; j < L; ++j) {
        const u128 p = static_cast<u128>(q) * m[j] + t[i + j] + c;
        t[i + j] = static_cast<u64>(p);
        c = static_cast<u64>(p >> 64);
      }
      const u128 s = static_cast<u128>(t[i + L]) + c + extra;
      t[i + L] = static_cast<u64>(s);
      extra = static_cast<u64>(s >> 64);
    }
    FinalSubtract(r, t + L, extra, m);
  }

  // r = a b R^-1 mod m; r may be a or b.
  static void Mul(u64* r, const u64* a, const u64* b, const u64* m, u64 m0inv) {
    if constexpr (L < kKaratsubaLimbs) {
      MulFused(r, a, b, m, m0inv);
    } else {
      u64 t[2 * L];
      MulLimbs<L>(t, a, b);
      Reduce(r, t, m, m0inv);
    }
  }

  // r = a^2 R^-1 mod m through the square kernel; r may be a.
  static void Sqr(u64* r, const u64* a, const u64* m, u64 m0inv) {
    u64 t[2 * L];
    SqrLimbs<L>(t, a);
    Reduce(r, t, m, m0inv);
  }
};

}  // namespace cryptolib::limbs
