// Full products and squares on L 64-bit limbs: product-scanning (Comba)
// columns, fully unrolled for the small fixed sizes, the MULX/ADX rows
// where the processor has them (and a MULX/ADX square of four limbs, the
// 256-bit numbers', sqr4_adx.h), and Karatsuba above measured sizes (lower
// for products over the rows). Results have 2L limbs; they must not overlap
// the operands (a may be b). Constant time: the work depends on L only.
#pragma once

#include <cstring>

#include "cryptolib/bignum/carry_chains.h"
#include "cryptolib/bignum/limb_ops.h"
#include "cryptolib/bignum/mont_limbs_adx.h"
#include "cryptolib/bignum/sqr4_adx.h"

namespace cryptolib::limbs {

// Karatsuba splits operands of this many limbs and more; below, the column
// kernels are as fast or faster. Measured with vy_bench's LimbMul/LimbSqr
// rows (columns against one split whose parts run by columns), medians of 5
// runs pinned to one core of a loaded 8-core x86-64 machine, in ns:
//   limbs            64     96    128    256
//   mul columns    2129   5089   8561  35204
//   mul karatsuba  2133   4401   7288  24450
//   sqr columns    1636   3732   6756  23159
//   sqr karatsuba  1760   3584   5555  18445
// With BMI2 and ADX the even sizes below it run the MULX/ADX rows, which one
// split (its halves by rows) beats only from about 80 limbs (processor
// cycles, minimum of 3000 runs of 4, one pinned core of a loaded machine):
//   limbs            32     48     64     80
//   mul rows       1639   3777   6603  11028
//   mul karatsuba  2194   4474   7132  10625
//   sqr rows       1134   2598   4458   9584
//   sqr karatsuba  1609   3001   4699   8459
inline constexpr int kKaratsubaLimbs = 96;

// With BMI2 and ADX products split from this many limbs, their parts down
// to 16 limbs by the rows' groups of eight written straight into the
// result (ProductRowsAdx). The split's linear work runs as single carry
// chains (carry_chains.h) instead of u128 loops, and one split pays from 32
// limbs on an AMD EPYC of the Zen 4 class (LimbMul rows, ns, medians of 5
// runs pinned to one core of a loaded 8-core machine):
//   limbs                16     24     32     48     64
//   rows into result    102    218    405    928   1512
//   one split           241    251    362    827   1246
// Squares keep kKaratsubaLimbs: their rows do half the multiplications.
inline constexpr int kKaratsubaAdxMulLimbs = 32;

// Unrolled fixed-size columns up to this many limbs (19 words).
inline constexpr int kUnrolledLimbs = 10;

// (acc, top) += x * y: a 192-bit column accumulator.
inline void MulAcc(u128& acc, u64& top, u64 x, u64 y) {
  top += __builtin_add_overflow(acc, static_cast<u128>(x) * y, &acc);
}

// One column's end: limb k out, the rest carried.
inline u64 NextColumn(u128& acc, u64 top) {
  const u64 out = static_cast<u64>(acc);
  acc = (acc >> 64) | (static_cast<u128>(top) << 64);
  return out;
}

// Column k of a square: the cross products a[i] a[k-i], i < k - i, doubled,
// the diagonal square of an even column, and the carry; returns limb k.
inline u64 SqrColumn(u128& carry, const u64* a, int first, int k) {
  u128 cross = 0;
  u64 top = 0;
#pragma GCC unroll 4
  for (int i = first, j = k - first; i < j; ++i, --j) MulAcc(cross, top, a[i], a[j]);
  top = (top << 1) | static_cast<u64>(cross >> 127);
  cross <<= 1;
  if ((k & 1) == 0) top += __builtin_add_overflow(cross, static_cast<u128>(a[k / 2]) * a[k / 2], &cross);
  top += __builtin_add_overflow(cross, carry, &cross);
  const u64 out = NextColumn(cross, top);
  carry = cross;
  return out;
}

// Columns from ... to - 1 of a (la limbs) times b (lb limbs) into
// r[from ... to - 1]; the columns below `from` are left out with their
// carries. Returns the carry out of column to - 1.
inline u128 ColumnRange(u64* r, const u64* a, int la, const u64* b, int lb, int from, int to) {
  u128 acc = 0;
  for (int k = from; k < to; ++k) {
    u64 top = 0;
    const int first = k < lb ? 0 : k - lb + 1;
    const int last = k < la ? k : la - 1;
#pragma GCC unroll 4
    for (int i = first; i <= last; ++i) MulAcc(acc, top, a[i], b[k - i]);
    r[k] = NextColumn(acc, top);
  }
  return acc;
}

// Columns of any size.
inline void ColumnMul(u64* r, const u64* a, const u64* b, int n) {
  r[2 * n - 1] = static_cast<u64>(ColumnRange(r, a, n, b, n, 0, 2 * n - 1));
}

inline void ColumnSqr(u64* r, const u64* a, int n) {
  u128 carry = 0;
  for (int k = 0; k < 2 * n - 1; ++k) r[k] = SqrColumn(carry, a, k < n ? 0 : k - n + 1, k);
  r[2 * n - 1] = static_cast<u64>(carry);
}

// The same, unrolled for a fixed size.
template <int L>
inline void CombaMul(u64* r, const u64* a, const u64* b) {
  u128 acc = 0;
#pragma GCC unroll 24
  for (int k = 0; k < 2 * L - 1; ++k) {
    u64 top = 0;
    const int first = k < L ? 0 : k - L + 1;
    const int last = k < L ? k : L - 1;
#pragma GCC unroll 12
    for (int i = first; i <= last; ++i) MulAcc(acc, top, a[i], b[k - i]);
    r[k] = NextColumn(acc, top);
  }
  r[2 * L - 1] = static_cast<u64>(acc);
}

template <int L>
inline void CombaSqr(u64* r, const u64* a) {
  u128 carry = 0;
#pragma GCC unroll 24
  for (int k = 0; k < 2 * L - 1; ++k) r[k] = SqrColumn(carry, a, k < L ? 0 : k - L + 1, k);
  r[2 * L - 1] = static_cast<u64>(carry);
}

template <int L>
void MulLimbs(u64* r, const u64* a, const u64* b);
template <int L>
void SqrLimbs(u64* r, const u64* a);

// r (2L limbs) holds z0 = a0 b0 (2h limbs) and above it z2 = a1 b1 (2l
// limbs); adds the middle term z0 + z2 + (negate ? -z1 : z1) at limb h. The
// term is built in z1 (2h limbs), which it overwrites: its limb 2h, 0 or 1,
// is what the two additions carry out, less one when z1 was subtracted
// (the true value is not negative, so the sum mod 2^64 is it). Three carry
// chains of 2h limbs and one carry run to the top.
template <int L>
inline void AddMiddleTerm(u64* r, u64* z1, u64 negate) {
  constexpr int h = (L + 1) / 2;
  constexpr int l = L - h;
  static_assert(3 * h + 1 <= 2 * L, "the middle term fits");
  XorMask<2 * h>(z1, negate);
  const u64 signedCarry = AddChain<2 * h>(z1, r, z1, negate & 1u);
  const u64 sumCarry = AddChain<2 * h, 2 * l>(z1, z1, r + 2 * h, 0);
  const u64 top = signedCarry + sumCarry + negate;
  const u64 carry = AddChain<2 * h>(r + h, r + h, z1, 0);
  AddCarryChain<2 * L - 3 * h>(r + 3 * h, top + carry);
}

// One Karatsuba split: a = a0 + a1 B^h, b likewise (a0, b0 of h limbs), and
// a0 b1 + a1 b0 = a0 b0 + a1 b1 - (a0 - a1)(b0 - b1), the last product from
// the absolute differences with its sign applied by mask.
template <int L>
void KaratsubaMul(u64* r, const u64* a, const u64* b) {
  constexpr int h = (L + 1) / 2;
  constexpr int l = L - h;
  u64 da[h], db[h], z1[2 * h];
  const u64 sa = AbsDiffChain<h, l>(da, a, a + h);
  const u64 sb = AbsDiffChain<h, l>(db, b, b + h);
  MulLimbs<h>(r, a, b);
  MulLimbs<l>(r + 2 * h, a + h, b + h);
  MulLimbs<h>(z1, da, db);
  AddMiddleTerm<L>(r, z1, ~(sa ^ sb));
}

// a0 a1 doubled = a0^2 + a1^2 - (a0 - a1)^2.
template <int L>
void KaratsubaSqr(u64* r, const u64* a) {
  constexpr int h = (L + 1) / 2;
  constexpr int l = L - h;
  u64 d[h], z1[2 * h];
  AbsDiffChain<h, l>(d, a, a + h);
  SqrLimbs<h>(r, a);
  SqrLimbs<l>(r + 2 * h, a + h);
  SqrLimbs<h>(z1, d);
  AddMiddleTerm<L>(r, z1, ~u64{0});
}

// The sizes between the unrolled columns and Karatsuba that a processor
// with BMI2 and ADX runs by the MULX/ADX rows of mont_limbs_adx.h (even
// sizes: the rows take limbs two at a time).
template <int L>
inline constexpr bool kAdxProductRows = kAdxRowsBuilt && L % 2 == 0 && L > kUnrolledLimbs && L < kKaratsubaLimbs;

// r = a b (2L limbs) by the MULX/ADX rows, written straight into r: at
// multiples of eight limbs by the groups of eight rows that keep the
// running total in registers (mont_reduce_adx.h), at other even sizes row
// by row, each row's carry limb stored above it rather than added to a
// cleared total.
template <int L>
inline void ProductRowsAdx(u64* r, const u64* a, const u64* b) {
  if constexpr (L % 8 == 0 && L >= 16) {
    TMontReduceAdx<L>::Product(r, a, b);
  } else {
    ZeroFixed<L>(r);
    for (int i = 0; i < L; ++i) r[i + L] = TMontRowsAdx<L>::template AddRowCarry<L>(r + i, a, b[i]);
  }
}

template <int L>
void MulLimbs(u64* r, const u64* a, const u64* b) {
  if constexpr (L <= kUnrolledLimbs) {
    CombaMul<L>(r, a, b);
  } else if constexpr (L < kKaratsubaLimbs) {
    if constexpr (kAdxProductRows<L>) {
      if (AdxRowsUsable()) {
        if constexpr (L >= kKaratsubaAdxMulLimbs) {
          KaratsubaMul<L>(r, a, b);
        } else {
          ProductRowsAdx<L>(r, a, b);
        }
        return;
      }
    }
    ColumnMul(r, a, b, L);
  } else {
    KaratsubaMul<L>(r, a, b);
  }
}

template <int L>
void SqrLimbs(u64* r, const u64* a) {
  // 7 to 10 ns against the columns' 21 to 26 (vy_bench Sqr/256, medians
  // of 5 runs pinned to one core of a loaded AMD EPYC of the Zen 4 class).
  if constexpr (L == 4 && kAdxRowsBuilt) {
    if (AdxRowsUsable()) return Sqr4Adx(r, a);
  }
  if constexpr (L <= kUnrolledLimbs) {
    CombaSqr<L>(r, a);
  } else if constexpr (L < kKaratsubaLimbs) {
    if constexpr (kAdxProductRows<L>) {
      if (AdxRowsUsable()) {
        u64 t[TMontRowsAdx<L>::kSqrLimbs] = {};
        TMontRowsAdx<L>::Square(t, a);
        std::memcpy(r, t, sizeof(u64) * 2 * L);
        return;
      }
    }
    ColumnSqr(r, a, L);
  } else {
    KaratsubaSqr<L>(r, a);
  }
}

}  // namespace cryptolib::limbs
