// Montgomery reduction on L 64-bit limbs (L a multiple of 8) by MULX with
// two carry chains, eight rows at a time with the running total's eight
// live limbs in registers: t R^-1 (+ m) for a 2L-limb t below m R, R =
// 2^(64L), m odd.
//
// Rows that add q m to the total in memory load and store every limb of it
// once a row; here the total is loaded and stored once for eight rows.
// Rows i ... i + 7 are one group:
// - the head chooses the eight multipliers q_j from the window (limbs i ...
//   i + 7 in registers), adding q_j m[0 ... 7] to it; each row clears the
//   window's lowest limb and the window moves up one limb;
// - each further block of eight limbs of m adds the total's limbs in memory
//   to the window, then q_j m[8k ... 8k + 7] for the eight q_j, storing the
//   limb each row completes;
// - the group ends by adding the window into the total's limbs i + L ...
//   i + L + 7.
// A block's addition carries into the lowest limb of the next block's, and
// the group's last addition into that of the next group's last: both are
// kept in a register and added there.
//
// The plain product and the square's cross products run in the same
// groups, the multipliers being limbs of the operand.
//
// Every row is one fixed instruction sequence, every loop runs a count set
// by L: no branch and no address depends on the values.
//
// Only for x86-64; the caller checks CpuHas(kBmi2) and CpuHas(kAdx).
#pragma once

#include "cryptolib/bignum/limb_ops.h"

namespace cryptolib::limbs {

#if defined(__x86_64__)

// The eight limbs of the running total kept in registers.
struct TReduceWindow {
  u64 w0, w1, w2, w3, w4, w5, w6, w7;
};

// The window's registers in order from the lowest, the first the row's
// lowest limb: the eight rows of a group name them rotated by one each.
#define VY_WINDOW_ROTATIONS(row)                                                 \
  row " %[w0],%[w1],%[w2],%[w3],%[w4],%[w5],%[w6],%[w7],0\n\t" row             \
      " %[w1],%[w2],%[w3],%[w4],%[w5],%[w6],%[w7],%[w0],1\n\t" row             \
      " %[w2],%[w3],%[w4],%[w5],%[w6],%[w7],%[w0],%[w1],2\n\t" row             \
      " %[w3],%[w4],%[w5],%[w6],%[w7],%[w0],%[w1],%[w2],3\n\t" row             \
      " %[w4],%[w5],%[w6],%[w7],%[w0],%[w1],%[w2],%[w3],4\n\t" row             \
      " %[w5],%[w6],%[w7],%[w0],%[w1],%[w2],%[w3],%[w4],5\n\t" row             \
      " %[w6],%[w7],%[w0],%[w1],%[w2],%[w3],%[w4],%[w5],6\n\t" row             \
      " %[w7],%[w0],%[w1],%[w2],%[w3],%[w4],%[w5],%[w6],7\n\t"

// a0 ... a7 += y x[0 ... 7] (y in rdx): the low halves on the carry chain,
// the high halves on the overflow chain, one limb up. Afterwards the carry
// and overflow flags are both carries into the limb above a7, whose high
// half is left in hi.
#define VY_REDUCE_ROW_PRODUCTS               \
  "xorl %k[lo], %k[lo]\n\t"                  \
  "mulxq (%[x]), %[lo], %[hi]\n\t"           \
  "adcxq %[lo], \\a0\n\t"                    \
  "adoxq %[hi], \\a1\n\t"                    \
  "mulxq 8(%[x]), %[lo], %[hi]\n\t"          \
  "adcxq %[lo], \\a1\n\t"                    \
  "adoxq %[hi], \\a2\n\t"                    \
  "mulxq 16(%[x]), %[lo], %[hi]\n\t"         \
  "adcxq %[lo], \\a2\n\t"                    \
  "adoxq %[hi], \\a3\n\t"                    \
  "mulxq 24(%[x]), %[lo], %[hi]\n\t"         \
  "adcxq %[lo], \\a3\n\t"                    \
  "adoxq %[hi], \\a4\n\t"                    \
  "mulxq 32(%[x]), %[lo], %[hi]\n\t"         \
  "adcxq %[lo], \\a4\n\t"                    \
  "adoxq %[hi], \\a5\n\t"                    \
  "mulxq 40(%[x]), %[lo], %[hi]\n\t"         \
  "adcxq %[lo], \\a5\n\t"                    \
  "adoxq %[hi], \\a6\n\t"                    \
  "mulxq 48(%[x]), %[lo], %[hi]\n\t"         \
  "adcxq %[lo], \\a6\n\t"                    \
  "adoxq %[hi], \\a7\n\t"                    \
  "mulxq 56(%[x]), %[lo], %[hi]\n\t"         \
  "adcxq %[lo], \\a7\n\t"

template <int L>
struct TMontReduceAdx {
  static_assert(L % 8 == 0 && L >= 16, "the rows take the limbs eight at a time");

  // The group's head: for j = 0 ... 7, q[j] = w0 (-m^-1) mod 2^64, the
  // window += q[j] m[0 ... 7], which clears its lowest limb, and the window
  // moves up one limb (that limb's register takes the new top limb, the
  // last high half and both carries; the sum fits, being below
  // 2^(64 * 16)).
  static inline void Head(TReduceWindow& w, u64* q, const u64* m, u64 m0inv) {
    u64 lo, hi;
    __asm__ volatile(
        ".macro vy_reduce_head a0,a1,a2,a3,a4,a5,a6,a7,j\n\t"
        "movq \\a0, %%rdx\n\t"
        "imulq %[m0inv], %%rdx\n\t"
        "movq %%rdx, \\j*8(%[q])\n\t"
        VY_REDUCE_ROW_PRODUCTS
        "movl $0, %k[lo]\n\t"
        "adcxq %[hi], \\a0\n\t"  // a0 is zero: the row cleared it
        "adoxq %[lo], \\a0\n\t"
        ".endm\n\t"
        VY_WINDOW_ROTATIONS("vy_reduce_head")
        ".purgem vy_reduce_head\n\t"
        : [w0] "+r"(w.w0), [w1] "+r"(w.w1), [w2] "+r"(w.w2), [w3] "+r"(w.w3), [w4] "+r"(w.w4), [w5] "+r"(w.w5),
          [w6] "+r"(w.w6), [w7] "+r"(w.w7), [lo] "=&r"(lo), [hi] "=&r"(hi)
        : [q] "r"(q), [x] "r"(m), [m0inv] "r"(m0inv)
        : "rdx", "cc", "memory");
  }

  // The window += t[0 ... 7] + carry; answers the carry out (0, 1 or 2
  // when carry is at most 2), which belongs to the limb above t[7].
  static inline u64 AddLimbs(TReduceWindow& w, const u64* t, u64 carry) {
    u64 zero;
    __asm__ volatile(
        "xorl %k[zero], %k[zero]\n\t"  // clears CF and OF too
        "adcxq (%[t]), %[w0]\n\t"
        "adoxq %[c], %[w0]\n\t"
        "adcxq 8(%[t]), %[w1]\n\t"
        "adoxq %[zero], %[w1]\n\t"
        "adcxq 16(%[t]), %[w2]\n\t"
        "adoxq %[zero], %[w2]\n\t"
        "adcxq 24(%[t]), %[w3]\n\t"
        "adoxq %[zero], %[w3]\n\t"
        "adcxq 32(%[t]), %[w4]\n\t"
        "adoxq %[zero], %[w4]\n\t"
        "adcxq 40(%[t]), %[w5]\n\t"
        "adoxq %[zero], %[w5]\n\t"
        "adcxq 48(%[t]), %[w6]\n\t"
        "adoxq %[zero], %[w6]\n\t"
        "adcxq 56(%[t]), %[w7]\n\t"
        "adoxq %[zero], %[w7]\n\t"
        "movl $0, %k[c]\n\t"
        "adcxq %[zero], %[c]\n\t"
        "adoxq %[zero], %[c]\n\t"
        : [w0] "+r"(w.w0), [w1] "+r"(w.w1), [w2] "+r"(w.w2), [w3] "+r"(w.w3), [w4] "+r"(w.w4), [w5] "+r"(w.w5),
          [w6] "+r"(w.w6), [w7] "+r"(w.w7), [c] "+r"(carry), [zero] "=&r"(zero)
        : [t] "r"(t)
        : "cc", "memory");
    return carry;
  }

  // One block of the group's tail: for j = 0 ... 7, the window +=
  // q[j] x[0 ... 7], its lowest limb (now complete) is stored at t[j] and
  // the window moves up one limb.
  static inline void TailRows(TReduceWindow& w, u64* t, const u64* x, const u64* q) {
    u64 lo, hi;
    __asm__ volatile(
        ".macro vy_reduce_tail a0,a1,a2,a3,a4,a5,a6,a7,j\n\t"
        "movq \\j*8(%[q]), %%rdx\n\t"
        VY_REDUCE_ROW_PRODUCTS
        "movq \\a0, \\j*8(%[t])\n\t"
        "movq %[hi], \\a0\n\t"
        "movl $0, %k[lo]\n\t"
        "adcxq %[lo], \\a0\n\t"
        "adoxq %[lo], \\a0\n\t"
        ".endm\n\t"
        VY_WINDOW_ROTATIONS("vy_reduce_tail")
        ".purgem vy_reduce_tail\n\t"
        : [w0] "+r"(w.w0), [w1] "+r"(w.w1), [w2] "+r"(w.w2), [w3] "+r"(w.w3), [w4] "+r"(w.w4), [w5] "+r"(w.w5),
          [w6] "+r"(w.w6), [w7] "+r"(w.w7), [lo] "=&r"(lo), [hi] "=&r"(hi)
        : [q] "r"(q), [x] "r"(x), [t] "r"(t)
        : "rdx", "cc", "memory");
  }

  // The triangle of a block: for j = 0 ... 7, the window += x[j] x[j+1
  // ... 7] at the window's limbs j + 1 ... (the lowest limb being x[j]'s
  // row's), its lowest limb (now complete) is stored at t[j] and the window
  // moves up one limb. Row j takes 7 - j products; the last row none.
  static inline void TriangleRows(TReduceWindow& w, u64* t, const u64* x) {
    u64 lo, hi;
    __asm__ volatile(
        ".macro vy_triangle_product k,ak,akNext\n\t"
        "mulxq \\k*8(%[x]), %[lo], %[hi]\n\t"
        "adcxq %[lo], \\ak\n\t"
        "adoxq %[hi], \\akNext\n\t"
        ".endm\n\t"
        ".macro vy_triangle_row a0,a1,a2,a3,a4,a5,a6,a7,j\n\t"
        "movq \\j*8(%[x]), %%rdx\n\t"
        "xorl %k[lo], %k[lo]\n\t"  // clears CF and OF
        ".if \\j < 1\n\t vy_triangle_product 1,\\a1,\\a2\n\t .endif\n\t"
        ".if \\j < 2\n\t vy_triangle_product 2,\\a2,\\a3\n\t .endif\n\t"
        ".if \\j < 3\n\t vy_triangle_product 3,\\a3,\\a4\n\t .endif\n\t"
        ".if \\j < 4\n\t vy_triangle_product 4,\\a4,\\a5\n\t .endif\n\t"
        ".if \\j < 5\n\t vy_triangle_product 5,\\a5,\\a6\n\t .endif\n\t"
        ".if \\j < 6\n\t vy_triangle_product 6,\\a6,\\a7\n\t .endif\n\t"
        "movq \\a0, \\j*8(%[t])\n\t"
        ".if \\j < 7\n\t"
        // x[j] x[7]: its high half, with both carries, is the new top limb.
        "mulxq 56(%[x]), %[lo], %[hi]\n\t"
        "adcxq %[lo], \\a7\n\t"
        "movq %[hi], \\a0\n\t"
        "movl $0, %k[lo]\n\t"
        "adcxq %[lo], \\a0\n\t"
        "adoxq %[lo], \\a0\n\t"
        ".else\n\t"
        "xorq \\a0, \\a0\n\t"
        ".endif\n\t"
        ".endm\n\t"
        VY_WINDOW_ROTATIONS("vy_triangle_row")
        ".purgem vy_triangle_row\n\t"
        ".purgem vy_triangle_product\n\t"
        : [w0] "+r"(w.w0), [w1] "+r"(w.w1), [w2] "+r"(w.w2), [w3] "+r"(w.w3), [w4] "+r"(w.w4), [w5] "+r"(w.w5),
          [w6] "+r"(w.w6), [w7] "+r"(w.w7), [lo] "=&r"(lo), [hi] "=&r"(hi)
        : [x] "r"(x), [t] "r"(t)
        : "rdx", "cc", "memory");
  }

  // The window += carry at its lowest limb, for a sum that fits the
  // window: a group's last addition where the total's limbs are not yet
  // written.
  static inline void AddCarry(TReduceWindow& w, u64 carry) {
    __asm__ volatile(
        "addq %[c], %[w0]\n\t"
        "adcq $0, %[w1]\n\t"
        "adcq $0, %[w2]\n\t"
        "adcq $0, %[w3]\n\t"
        "adcq $0, %[w4]\n\t"
        "adcq $0, %[w5]\n\t"
        "adcq $0, %[w6]\n\t"
        "adcq $0, %[w7]\n\t"
        : [w0] "+r"(w.w0), [w1] "+r"(w.w1), [w2] "+r"(w.w2), [w3] "+r"(w.w3), [w4] "+r"(w.w4), [w5] "+r"(w.w5),
          [w6] "+r"(w.w6), [w7] "+r"(w.w7)
        : [c] "r"(carry)
        : "cc");
  }

  // t[0 ... 7] = the window.
  static inline void Store(const TReduceWindow& w, u64* t) {
    t[0] = w.w0;
    t[1] = w.w1;
    t[2] = w.w2;
    t[3] = w.w3;
    t[4] = w.w4;
    t[5] = w.w5;
    t[6] = w.w6;
    t[7] = w.w7;
  }

  // t[0 ... 2L - 1] = a b by the same groups of eight rows: the tail's
  // blocks with b's limbs as the multipliers and a's as the row's limbs.
  // Each limb is written before it is read (the first group adds nothing
  // from t, each group's top limbs take only its carry), so t need not start
  // zero: clearing it and adding its zeros cost about 3% of a Montgomery
  // square at 32 limbs.
  static void Product(u64* t, const u64* a, const u64* b) {
    TReduceWindow w{};
    for (int k = 0; k < L; k += 8) TailRows(w, t + k, a + k, b);
    Store(w, t + L);
    for (int i = 8; i < L; i += 8) {
      w = TReduceWindow{};
      u64 carry = 0;
      for (int k = 0; k < L; k += 8) {
        carry = AddLimbs(w, t + i + k, carry);
        TailRows(w, t + i + k, a + k, b + i);
      }
      // Limbs i + L ... are not yet written, and the product fits in 2L
      // limbs.
      AddCarry(w, carry);
      Store(w, t + i + L);
    }
  }

  // t[0 ... 2L - 1] = the square's cross products a[i] a[j], i < j, at
  // limb i + j (the half of a^2 before the doubling), by groups of eight
  // rows: group i (rows i ... i + 7) forms its triangle a[i + j] a[i + k],
  // j < k < 8, in the window from limb 2i, then a[i ... i + 7] times
  // a[i + 8 ... L - 1] from limb 2i + 8 by the tail's blocks. After group
  // i the rows so far sum below 2^(64(L + i + 8)), so its last addition
  // carries nothing out. As in the product, each limb is written before it
  // is read, so t need not start zero.
  static void CrossProducts(u64* t, const u64* a) {
    TReduceWindow w{};
    TriangleRows(w, t, a);
    for (int k = 8; k < L; k += 8) TailRows(w, t + k, a + k, a);
    Store(w, t + L);
    for (int i = 8; i < L; i += 8) {
      u64* const row = t + 2 * i;
      w = TReduceWindow{row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7]};
      TriangleRows(w, row, a + i);
      u64 carry = 0;
      for (int k = i + 8; k < L; k += 8) {
        carry = AddLimbs(w, t + i + k, carry);
        TailRows(w, t + i + k, a + k, a + i);
      }
      AddCarry(w, carry);
      Store(w, t + i + L);
    }
  }

  // t[L ... 2L - 1] plus the answer times 2^(64L) = t R^-1 + (0 or m),
  // below 2m, for t (2L limbs) below m R: the reduction before the last
  // subtraction, which the caller makes. t is overwritten.
  static u64 Reduce(u64* t, const u64* m, u64 m0inv) {
    u64 q[8];
    u64 groupCarry = 0;
    for (int i = 0; i < L; i += 8) {
      TReduceWindow w{t[i], t[i + 1], t[i + 2], t[i + 3], t[i + 4], t[i + 5], t[i + 6], t[i + 7]};
      Head(w, q, m, m0inv);
      u64 carry = 0;
      for (int k = 8; k < L; k += 8) {
        carry = AddLimbs(w, t + i + k, carry);
        TailRows(w, t + i + k, m + k, q);
      }
      groupCarry = AddLimbs(w, t + i + L, carry + groupCarry);
      Store(w, t + i + L);
    }
    return groupCarry;
  }
};

#undef VY_REDUCE_ROW_PRODUCTS
#undef VY_WINDOW_ROTATIONS

#endif

}  // namespace cryptolib::limbs

#if defined(__x86_64__)
// The groups are compiled once, in inst_mont_limbs.cpp, rather than in
// every unit that calls them out of line (GCC still inlines them where it
// did): the reduction at the sizes of the rings, the RSA keys and the
// secret powers, the product and the square's rows at the sizes of the
// MULX/ADX products (TMontLimbs::kAdxSize).
#define VY_MONT_REDUCE_ADX_LIMBS(X) X(16) X(24) X(32) X(48) X(56) X(64) X(112) X(120) X(128) X(240) X(256)
#define VY_MONT_PRODUCT_ADX_LIMBS(X) X(16) X(24) X(32) X(48) X(64)
#define VY_MONT_REDUCE_ADX_REDUCE(KW, L)                                             \
  KW template cryptolib::limbs::u64 cryptolib::limbs::TMontReduceAdx<L>::Reduce(     \
      cryptolib::limbs::u64*, const cryptolib::limbs::u64*, cryptolib::limbs::u64);
#define VY_MONT_REDUCE_ADX_PRODUCTS(KW, L)                                                                   \
  KW template void cryptolib::limbs::TMontReduceAdx<L>::Product(                                             \
      cryptolib::limbs::u64*, const cryptolib::limbs::u64*, const cryptolib::limbs::u64*);                   \
  KW template void cryptolib::limbs::TMontReduceAdx<L>::CrossProducts(cryptolib::limbs::u64*,                \
                                                                      const cryptolib::limbs::u64*);         \
  KW template void cryptolib::limbs::TMontReduceAdx<L>::TailRows(                                            \
      cryptolib::limbs::TReduceWindow&, cryptolib::limbs::u64*, const cryptolib::limbs::u64*,                \
      const cryptolib::limbs::u64*);                                                                         \
  KW template void cryptolib::limbs::TMontReduceAdx<L>::TriangleRows(                                        \
      cryptolib::limbs::TReduceWindow&, cryptolib::limbs::u64*, const cryptolib::limbs::u64*);
#define VY_EXTERN_MONT_REDUCE_ADX_REDUCE(L) VY_MONT_REDUCE_ADX_REDUCE(extern, L)
#define VY_EXTERN_MONT_REDUCE_ADX_PRODUCTS(L) VY_MONT_REDUCE_ADX_PRODUCTS(extern, L)
VY_MONT_REDUCE_ADX_LIMBS(VY_EXTERN_MONT_REDUCE_ADX_REDUCE)
VY_MONT_PRODUCT_ADX_LIMBS(VY_EXTERN_MONT_REDUCE_ADX_PRODUCTS)
#undef VY_EXTERN_MONT_REDUCE_ADX_REDUCE
#undef VY_EXTERN_MONT_REDUCE_ADX_PRODUCTS
#endif
