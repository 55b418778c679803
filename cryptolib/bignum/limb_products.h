// Full products and squares on L 64-bit limbs: product-scanning (Comba)
// columns, fully unrolled for the small fixed sizes, and Karatsuba above a
// measured size. Results have 2L limbs; they must not overlap the operands
// (a may be b). Constant time: the work depends on L only.
#pragma once

#include <cstring>

#include "cryptolib/bignum/limb_ops.h"
#include "cryptolib/bignum/mont_limbs_adx.h"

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

// r[h ... 2L) += mid (2h + 1 limbs), the carry run to the top of r.
template <int L, int h>
inline void AddMiddle(u64* r, const u64* mid) {
  const u64 carry = Add(r + h, r + h, mid, 2 * h + 1);
  AddCarry(r + 3 * h + 1, carry, 2 * L - 3 * h - 1);
}

// mid (2h + 1 limbs) = z0 + z2 + (negate ? -z1 : z1), z0 and z1 of 2h limbs,
// z2 of 2l; the true value is not negative, so the sum mod 2^(64(2h+1)) is it.
template <int h, int l>
inline void MiddleTerm(u64* mid, const u64* z0, const u64* z2, const u64* z1, u64 negate) {
  std::memcpy(mid, z0, sizeof(u64) * 2 * h);
  mid[2 * h] = 0;
  const u64 carry = Add(mid, mid, z2, 2 * l);
  AddCarry(mid + 2 * l, carry, 2 * h + 1 - 2 * l);
  u64 c = negate & 1u;
  for (int i = 0; i < 2 * h; ++i) {
    const u128 s = static_cast<u128>(mid[i]) + (z1[i] ^ negate) + c;
    mid[i] = static_cast<u64>(s);
    c = static_cast<u64>(s >> 64);
  }
  mid[2 * h] += negate + c;
}

// One Karatsuba split: a = a0 + a1 B^h, b likewise (a0, b0 of h limbs), and
// a0 b1 + a1 b0 = a0 b0 + a1 b1 - (a0 - a1)(b0 - b1), the last product from
// the absolute differences with its sign applied by mask.
template <int L>
void KaratsubaMul(u64* r, const u64* a, const u64* b) {
  constexpr int h = (L + 1) / 2;
  constexpr int l = L - h;
  static_assert(3 * h + 1 <= 2 * L, "the middle term fits");
  u64 da[h], db[h], z1[2 * h], mid[2 * h + 1];
  const u64 sa = AbsDiff(da, a, h, a + h, l);
  const u64 sb = AbsDiff(db, b, h, b + h, l);
  MulLimbs<h>(r, a, b);
  MulLimbs<l>(r + 2 * h, a + h, b + h);
  MulLimbs<h>(z1, da, db);
  MiddleTerm<h, l>(mid, r, r + 2 * h, z1, ~(sa ^ sb));
  AddMiddle<L, h>(r, mid);
}

// a0 a1 doubled = a0^2 + a1^2 - (a0 - a1)^2.
template <int L>
void KaratsubaSqr(u64* r, const u64* a) {
  constexpr int h = (L + 1) / 2;
  constexpr int l = L - h;
  static_assert(3 * h + 1 <= 2 * L, "the middle term fits");
  u64 d[h], z1[2 * h], mid[2 * h + 1];
  AbsDiff(d, a, h, a + h, l);
  SqrLimbs<h>(r, a);
  SqrLimbs<l>(r + 2 * h, a + h);
  SqrLimbs<h>(z1, d);
  MiddleTerm<h, l>(mid, r, r + 2 * h, z1, ~u64{0});
  AddMiddle<L, h>(r, mid);
}

// The sizes between the unrolled columns and Karatsuba that a processor
// with BMI2 and ADX runs by the MULX/ADX rows of mont_limbs_adx.h (even
// sizes: the rows take limbs two at a time).
template <int L>
inline constexpr bool kAdxProductRows = kAdxRowsBuilt && L % 2 == 0 && L > kUnrolledLimbs && L < kKaratsubaLimbs;

template <int L>
void MulLimbs(u64* r, const u64* a, const u64* b) {
  if constexpr (L <= kUnrolledLimbs) {
    CombaMul<L>(r, a, b);
  } else if constexpr (L < kKaratsubaLimbs) {
    if constexpr (kAdxProductRows<L>) {
      if (AdxRowsUsable()) {
        u64 t[2 * L + 1] = {};
        TMontRowsAdx<L>::Product(t, a, b);
        std::memcpy(r, t, sizeof(u64) * 2 * L);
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
