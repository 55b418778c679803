// Montgomery products on L 64-bit limbs modulo an odd m < 2^(64L), with
// R = 2^(64L): a b R^-1 mod m for a, b < m, fully reduced. Below the
// Karatsuba size the product or the square and the reduction are fused,
// column by column (product scanning); above it the product kernel runs
// first and the reduction after it (by columns, or on a processor with
// BMI2 and ADX and L a multiple of 8 by the rows of mont_reduce_adx.h).
//
// Why these kernels, as ratios measured when each choice was made (x86-64
// without AVX-512; CIOS and the in-memory rows have no bench rows now).
// vy_bench's MontKernel rows give the current times on any machine; the
// table at the end is one such run.
// - The fused columns beat the fused operand scanning (CIOS), whose row
//   carry is one long dependency chain: CIOS took 1.5 to 1.9 times as long
//   from 4 to 64 limbs.
// - The fused square forms each cross product once. Against the square
//   kernel followed by the reduction it was ahead by 1 to 26% from 4 to
//   64 limbs. On the AVX-512 machine below it is ahead at 4 limbs, even at
//   8, and behind from 16 limbs on, where that machine runs the rows below.
// - At 16, 24, 32, 48 and 64 limbs (the CRT halves of 2048-, 3072- and
//   4096-bit RSA moduli, and the moduli themselves) a processor with BMI2
//   and ADX runs the MULX rows of mont_limbs_adx.h instead: the product
//   in 0.6 to 0.8 of the fused columns' time, the square in 0.5 to 0.7,
//   with and without AVX-512
//   (up to 32 limbs the square's cross-product rows are unrolled at their
//   exact lengths, which took them from even with the product rows to
//   ahead at 16 limbs).
// - The Montgomery product there is the plain product and the reduction in
//   groups of eight rows with the running total's live limbs in registers
//   (mont_reduce_adx.h), the square the square rows and that reduction:
//   5 to 15% faster than rows that keep the total in memory.
// One Montgomery product, median ns of vy_bench's MontKernel rows on one
// pinned core of a shared AMD EPYC (Zen 4 class: AVX-512, BMI2, ADX):
//   limbs                    4     8    16    24    32    48    64
//   fused columns           27    82   294   645  1074  2375  4046
//   product, reduce         31   100   309   639  1080  2329  3958
//   fused square            28    96   282   597  1010  2108  3602
//   square, reduce          30    90   259   519   856  1750  3183
//   MULX/ADX rows                      205   442   805  1698  3164
//   MULX/ADX square rows               163   372   628  1336  2457
//   OpenSSL's product                  263   593  1061  2299  4198
//   OpenSSL's square                   188   413   712  1517  2834
// and the reduction alone (a 2L-limb total to its Montgomery residue):
//   reduce, columns                    187   378   599  1298  2217
//   reduce, rows                       124   284   510   967  1643
//   OpenSSL's reduction                261   558   990  2362  4138
// OpenSSL's rows are BN_mod_mul_montgomery (its square where both
// operands are one) and BN_from_montgomery on the same modulus.
// VY_PORTABLE_CRYPTO=1 keeps the columns everywhere.
// Constant time: fixed loops, the last subtraction by mask.
#pragma once

#include "cryptolib/bignum/limb_ops.h"
#include "cryptolib/bignum/limb_products.h"
#include "cryptolib/bignum/mont_limbs_adx.h"
#include "cryptolib/bignum/mont_reduce_adx.h"
#include "cryptolib/common/cpu_features.h"
#include "cryptolib/common/secure_wipe.h"

namespace cryptolib::limbs {

template <int L>
struct TMontLimbs {
  // The sizes the MULX/ADX rows serve, and those whose square takes the
  // square rows.
  static constexpr bool kAdxSize = kAdxRowsBuilt && (L == 16 || L == 24 || L == 32 || L == 48 || L == 64);
  static constexpr bool kAdxSquareSize = kAdxSize;
  // The sizes the register-resident reduction rows serve.
  static constexpr bool kAdxReduceSize = kAdxRowsBuilt && L % 8 == 0 && L >= 16;

  // r = t - m when t (L limbs and the top limb `top`, below 2m) is at least
  // m, otherwise t.
  static void FinalSubtract(u64* r, const u64* t, u64 top, const u64* m) {
    u64 d[L];
    // Unrolled up to the largest size of the MULX/ADX rows; above, the
    // loop's cost is small beside the product's and the code is not
    // repeated in every caller.
    u64 borrow;
    if constexpr (L <= 64) {
      borrow = SubFixed<L>(d, t, m);
    } else {
      borrow = Sub(d, t, m, L);
    }
    const u64 keepT = MaskIfZero(top) & (0 - borrow);
    // The even sizes up to 64 limbs select in vectors: at 32 limbs the limb
    // loop cost about 2% of a Montgomery square.
    if constexpr (L <= 64 && L % 2 == 0) {
      SelectFixed<L>(r, keepT, t, d);
    } else {
      Select(r, keepT, t, d, L);
    }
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

  // Column k of the fused square, without its q[k] m[0]: the cross products
  // a[i] a[k-i], first <= i < k - i, doubled, the diagonal square of an even
  // column, the q[j] m[k-j] for first <= j < qEnd, and the carry.
  static inline void SqrColumnSum(u128& sum, u64& top, const u64* a, const u64* q, const u64* m, int first, int k,
                                  int qEnd, u128 carry) {
    u128 acc2 = 0;
    u64 top2 = 0;
    sum = 0;
    top = 0;
#pragma GCC unroll 4
    for (int i = first, j = k - first; i < j; ++i, --j) MulAcc(sum, top, a[i], a[j]);
#pragma GCC unroll 4
    for (int j = first; j < qEnd; ++j) MulAcc(acc2, top2, q[j], m[k - j]);
    top = (top << 1) | static_cast<u64>(sum >> 127);
    sum <<= 1;
    if ((k & 1) == 0) top += __builtin_add_overflow(sum, static_cast<u128>(a[k / 2]) * a[k / 2], &sum);
    top += top2 + __builtin_add_overflow(sum, acc2, &sum);
    top += __builtin_add_overflow(sum, carry, &sum);
  }

  // The fused square by columns: each cross product formed once, then the
  // q[j] m[k-j] as in the fused product. r may be a.
  static void SqrFusedColumns(u64* r, const u64* a, const u64* m, u64 m0inv) {
    u64 q[L];
    u64 out[L];
    u128 acc = 0;
    u64 top;
    for (int k = 0; k < L; ++k) {
      SqrColumnSum(acc, top, a, q, m, 0, k, k, acc);
      q[k] = static_cast<u64>(acc) * m0inv;
      MulAcc(acc, top, q[k], m[0]);
      NextColumn(acc, top);
    }
    for (int k = L; k < 2 * L - 1; ++k) {
      SqrColumnSum(acc, top, a, q, m, k - L + 1, k, L, acc);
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

  // r = a b R^-1 mod m by the MULX/ADX rows in groups of eight (kAdxSize
  // only); r may be a or b.
  static void MulRowsAdx(u64* r, const u64* a, const u64* b, const u64* m, u64 m0inv) {
    u64 t[2 * L];  // the product writes every limb before reading it
    TMontReduceAdx<L>::Product(t, a, b);
    ReduceRowsAdx(r, t, m, m0inv);
  }

  // r = t R^-1 mod m for a 2L-limb t below m R by the register-resident
  // reduction rows (kAdxReduceSize only); t is overwritten.
  static void ReduceRowsAdx(u64* r, u64* t, const u64* m, u64 m0inv) {
    const u64 top = TMontReduceAdx<L>::Reduce(t, m, m0inv);
    FinalSubtract(r, t + L, top, m);
  }

  // r = a^2 R^-1 mod m by the MULX/ADX square rows (kAdxSize only); r may
  // be a.
  static void SqrRowsAdx(u64* r, const u64* a, const u64* m, u64 m0inv) {
    static_assert(kSquareRowsWindowed<L>, "the square groups need no cleared accumulator");
    u64 t[TMontRowsAdx<L>::kSqrLimbs];
    const u64 top = TMontRowsAdx<L>::SqrRows(t, a, m, m0inv);
    FinalSubtract(r, t + L, top, m);
  }

  // r = t R^-1 mod m for a 2L-limb t below m R: the reduction rows where
  // they serve, else the columns.
  static void Reduce(u64* r, const u64* t, const u64* m, u64 m0inv) {
    if constexpr (kAdxReduceSize) {
      if (AdxRowsUsable()) {
        u64 copy[2 * L];
        std::memcpy(copy, t, sizeof copy);
        ReduceRowsAdx(r, copy, m, m0inv);
        SecureWipe(copy, sizeof copy);
        return;
      }
    }
    ReduceColumns(r, t, m, m0inv);
  }

  // r = a b R^-1 mod m; r may be a or b.
  static void Mul(u64* r, const u64* a, const u64* b, const u64* m, u64 m0inv) {
    if constexpr (kAdxSize) {
      if (AdxRowsUsable()) return MulRowsAdx(r, a, b, m, m0inv);
    }
    if constexpr (L < kKaratsubaLimbs) {
      MulFusedColumns(r, a, b, m, m0inv);
    } else {
      u64 t[2 * L];
      MulLimbs<L>(t, a, b);
      Reduce(r, t, m, m0inv);
    }
  }

  // r = a^2 R^-1 mod m; r may be a.
  static void Sqr(u64* r, const u64* a, const u64* m, u64 m0inv) {
    if constexpr (kAdxSize) {
      if (AdxRowsUsable()) {
        if constexpr (kAdxSquareSize) return SqrRowsAdx(r, a, m, m0inv);
        return MulRowsAdx(r, a, a, m, m0inv);
      }
    }
    if constexpr (L < kKaratsubaLimbs) {
      SqrFusedColumns(r, a, m, m0inv);
    } else {
      u64 t[2 * L];
      SqrLimbs<L>(t, a);
      Reduce(r, t, m, m0inv);
    }
  }
};

}  // namespace cryptolib::limbs

// The members that the rings, the RSA keys and the secret powers of a size
// all call out of line, compiled once in inst_mont_limbs.cpp (GCC still
// inlines them where it did). The fused product at the sizes below the
// Karatsuba limbs, the product of the sizes above it, and the last
// subtraction of the MULX/ADX sizes.
#define VY_MONT_LIMBS_FUSED_MUL_LIMBS(X) X(4) X(8) X(12) X(16) X(24) X(32) X(56) X(60) X(64)
#define VY_MONT_LIMBS_MUL_LIMBS(X) X(16) X(112) X(120) X(128) X(240) X(256)
#define VY_MONT_LIMBS_FINAL_SUBTRACT_LIMBS(X) X(24) X(32) X(48) X(64)
#define VY_MONT_LIMBS_FUSED_MUL(KW, L)                                                                     \
  KW template void cryptolib::limbs::TMontLimbs<L>::MulFusedColumns(                                       \
      cryptolib::limbs::u64*, const cryptolib::limbs::u64*, const cryptolib::limbs::u64*,                  \
      const cryptolib::limbs::u64*, cryptolib::limbs::u64);
#define VY_MONT_LIMBS_MUL(KW, L)                                                                           \
  KW template void cryptolib::limbs::TMontLimbs<L>::Mul(cryptolib::limbs::u64*, const cryptolib::limbs::u64*, \
                                                        const cryptolib::limbs::u64*,                      \
                                                        const cryptolib::limbs::u64*, cryptolib::limbs::u64);
#define VY_MONT_LIMBS_FINAL_SUBTRACT(KW, L)                                                                \
  KW template void cryptolib::limbs::TMontLimbs<L>::FinalSubtract(                                         \
      cryptolib::limbs::u64*, const cryptolib::limbs::u64*, cryptolib::limbs::u64, const cryptolib::limbs::u64*);
#define VY_EXTERN_MONT_LIMBS_FUSED_MUL(L) VY_MONT_LIMBS_FUSED_MUL(extern, L)
#define VY_EXTERN_MONT_LIMBS_MUL(L) VY_MONT_LIMBS_MUL(extern, L)
#define VY_EXTERN_MONT_LIMBS_FINAL_SUBTRACT(L) VY_MONT_LIMBS_FINAL_SUBTRACT(extern, L)
VY_MONT_LIMBS_FUSED_MUL_LIMBS(VY_EXTERN_MONT_LIMBS_FUSED_MUL)
VY_MONT_LIMBS_MUL_LIMBS(VY_EXTERN_MONT_LIMBS_MUL)
VY_MONT_LIMBS_FINAL_SUBTRACT_LIMBS(VY_EXTERN_MONT_LIMBS_FINAL_SUBTRACT)
#undef VY_EXTERN_MONT_LIMBS_FUSED_MUL
#undef VY_EXTERN_MONT_LIMBS_MUL
#undef VY_EXTERN_MONT_LIMBS_FINAL_SUBTRACT
