// Montgomery products on L 64-bit limbs modulo an odd m < 2^(64L), with
// R = 2^(64L): a b R^-1 mod m for a, b < m, fully reduced. Below the
// Karatsuba size the product and the reduction are fused, column by column
// (product scanning); above it, and for squares, the product kernel runs
// first and the reduction by columns after it.
//
// The fused columns beat the fused operand scanning (CIOS), whose row carry
// is one long dependency chain; vy_bench's MontKernel rows, medians, ns:
//   limbs            4     8    16    32    64
//   CIOS            55   172   517  2039  8472
//   fused columns   33   108   325  1343  4419
// Constant time: fixed loops, the last subtraction by mask.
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

  // The fused product by columns: column k gathers a[j] b[k-j] and the
  // q[j] m[k-j] of the multipliers already chosen; in the low L columns q[k]
  // is then chosen to clear the column. The two kinds of products go into
  // two accumulators, so their carry chains overlap. r may be a or b.
  static void MulFusedColumns(u64* r, const u64* a, const u64* b, const u64* m, u64 m0inv) {
    u64 q[L];
    u64 out[L];
    u128 acc = 0;
    for (int k = 0; k < L; ++k) {
      u64 top = 0;
      u128 acc2 = 0;
      u64 top2 = 0;
#pragma GCC unroll 4
      for (int j = 0; j < k; ++j) {
        MulAcc(acc, top, a[j], b[k - j]);
        MulAcc(acc2, top2, q[j], m[k - j]);
      }
      MulAcc(acc, top, a[k], b[0]);
      top += top2 + __builtin_add_overflow(acc, acc2, &acc);
      q[k] = static_cast<u64>(acc) * m0inv;
      MulAcc(acc, top, q[k], m[0]);
      NextColumn(acc, top);
    }
    for (int k = L; k < 2 * L - 1; ++k) {
      u64 top = 0;
      u128 acc2 = 0;
      u64 top2 = 0;
#pragma GCC unroll 4
      for (int j = k - L + 1; j < L; ++j) {
        MulAcc(acc, top, a[j], b[k - j]);
        MulAcc(acc2, top2, q[j], m[k - j]);
      }
      top += top2 + __builtin_add_overflow(acc, acc2, &acc);
      out[k - L] = NextColumn(acc, top);
    }
    out[L - 1] = static_cast<u64>(acc);
    FinalSubtract(r, out, static_cast<u64>(acc >> 64), m);
  }

  // r = t R^-1 mod m for a 2L-limb t below m R, by columns as above.
  static void ReduceColumns(u64* r, const u64* t, const u64* m, u64 m0inv) {
    u64 q[L];
    u64 out[L];
    u128 acc = 0;
    for (int k = 0; k < L; ++k) {
      u64 top = 0;
#pragma GCC unroll 4
      for (int j = 0; j < k; ++j) MulAcc(acc, top, q[j], m[k - j]);
      top += __builtin_add_overflow(acc, static_cast<u128>(t[k]), &acc);
      q[k] = static_cast<u64>(acc) * m0inv;
      MulAcc(acc, top, q[k], m[0]);
      NextColumn(acc, top);
    }
    for (int k = L; k < 2 * L; ++k) {
      u64 top = 0;
#pragma GCC unroll 4
      for (int j = k - L + 1; j < L; ++j) MulAcc(acc, top, q[j], m[k - j]);
      top += __builtin_add_overflow(acc, static_cast<u128>(t[k]), &acc);
      out[k - L] = NextColumn(acc, top);
    }
    FinalSubtract(r, out, static_cast<u64>(acc), m);
  }

  // r = a b R^-1 mod m; r may be a or b.
  static void Mul(u64* r, const u64* a, const u64* b, const u64* m, u64 m0inv) {
    if constexpr (L < kKaratsubaLimbs) {
      MulFusedColumns(r, a, b, m, m0inv);
    } else {
      u64 t[2 * L];
      MulLimbs<L>(t, a, b);
      ReduceColumns(r, t, m, m0inv);
    }
  }

  // r = a^2 R^-1 mod m through the square kernel; r may be a.
  static void Sqr(u64* r, const u64* a, const u64* m, u64 m0inv) {
    u64 t[2 * L];
    SqrLimbs<L>(t, a);
    ReduceColumns(r, t, m, m0inv);
  }
};

}  // namespace cryptolib::limbs
