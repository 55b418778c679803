// Arithmetic modulo p = 2^255 - 19 on four 64-bit limbs (radix 2^64), for
// processors with BMI2 and ADX: products by MULX on two carry chains (ADCX
// on the carry flag, ADOX on the overflow flag). field25519.h's five 51-bit
// limbs are its portable twin; the caller checks the processor.
//
// An element is any four limbs, a value in [0, 2^256) taken mod p, so every
// output is a valid input of every operation; it is reduced to [0, p) only
// on encoding. 2^256 = 38 (mod p) folds the high half of a product, and the
// carry out of a sum, back into the low limbs.
//
// Every function takes the same steps for every value: no branch and no
// memory address depends on a limb. The kernels are inline assembly,
// inlined where they are used; Mul, MulSmall, Add and Sub read their second
// (Mul both) operand from memory, Sqr its operand from registers.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/rings/field25519_chain.h"

#if defined(__x86_64__)

namespace cryptolib {
namespace f25519_adx {

inline constexpr bool kBuilt = true;

struct Fe {
  uint64_t v[4];
};

using u128 = unsigned __int128;

// The limbs of an element a kernel reads from memory. Optimised, each limb
// is a memory operand of its own, addressed where the element lies (no
// register for its address, no clobber of all memory). Unoptimised, each
// memory operand would take a register of its own, more than are left: the
// kernel then reads through the element's address and clobbers memory.
#if defined(__OPTIMIZE__)
#define VY_FE64_AT(X, I) "%[" #X #I "]"
#define VY_FE64_IN(X, e) [X##0] "m"((e).v[0]), [X##1] "m"((e).v[1]), [X##2] "m"((e).v[2]), [X##3] "m"((e).v[3])
#define VY_FE64_CLOBBERS "cc"
#else
#define VY_FE64_AT(X, I) #I "*8(%[" #X "])"
#define VY_FE64_IN(X, e) [X] "r"((e).v)
#define VY_FE64_CLOBBERS "cc", "memory"
#endif

// The unrolled limb loops keep the limbs in registers.
#define VY_FE64_UNROLL _Pragma("GCC unroll 4")

inline Fe Zero() { return Fe{{0, 0, 0, 0}}; }
inline Fe One() { return Fe{{1, 0, 0, 0}}; }
inline Fe FromWord(uint64_t w) { return Fe{{w, 0, 0, 0}}; }

// The 255 low bits of 32 little-endian bytes (bit 255 is dropped).
inline Fe FromBytes(const uint8_t s[32]) {
  Fe r;
  std::memcpy(r.v, s, 32);  // little-endian host
  r.v[3] &= ~(uint64_t{1} << 63);
  return r;
}

// The canonical 32 bytes of a, in [0, p): bit 255 folded in as 19 (below
// 2^255 + 19, so below 2p), then p subtracted where the value reaches p,
// chosen by a mask.
inline void ToBytes(uint8_t s[32], const Fe& a) {
  uint64_t h[4], q[4];
  u128 t = static_cast<u128>(a.v[0]) + 19 * (a.v[3] >> 63);
  h[0] = static_cast<uint64_t>(t);
  for (int i = 1; i < 4; ++i) {
    t = static_cast<u128>(a.v[i] & (i == 3 ? ~(uint64_t{1} << 63) : ~uint64_t{0})) + static_cast<uint64_t>(t >> 64);
    h[i] = static_cast<uint64_t>(t);
  }
  // h + 19 reaches 2^255 exactly when h >= p; then h - p = h + 19 - 2^255.
  t = static_cast<u128>(h[0]) + 19;
  q[0] = static_cast<uint64_t>(t);
  for (int i = 1; i < 4; ++i) {
    t = static_cast<u128>(h[i]) + static_cast<uint64_t>(t >> 64);
    q[i] = static_cast<uint64_t>(t);
  }
  const uint64_t ge = 0 - (q[3] >> 63);
  q[3] &= ~(uint64_t{1} << 63);
  for (int i = 0; i < 4; ++i) h[i] ^= ge & (h[i] ^ q[i]);
  std::memcpy(s, h, 32);
}

// Adds 38 R4 to R0..R3 (R4 is the top limb of the folded value, below
// 2^32), then 38 once more where that carries out of 2^256: the value then
// lies below 2^38, so the second addition cannot carry.
#define VY_FE64_FOLD_TOP(R0, R1, R2, R3, R4) \
  "imulq $38, %[" R4 "], %[" R4 "]\n\t"      \
  "addq %[" R4 "], %[" R0 "]\n\t"            \
  "adcq $0, %[" R1 "]\n\t"                   \
  "adcq $0, %[" R2 "]\n\t"                   \
  "adcq $0, %[" R3 "]\n\t"                   \
  "sbbq %[lo], %[lo]\n\t"                    \
  "andl $38, %k[lo]\n\t"                     \
  "addq %[lo], %[" R0 "]\n\t"

// The 512-bit T0..T7 reduced to four limbs in T0..T3: 38 T4..T7 (one MULX
// row, low halves on the carry chain, high halves on the overflow chain)
// added to T0..T3, the row's top limb and both carries in T4 (at most 38),
// then folded.
#define VY_FE64_REDUCE_WIDE(T0, T1, T2, T3, T4, T5, T6, T7) \
  "movl $38, %%edx\n\t"                                  \
  "xorl %k[lo], %k[lo]\n\t"                              \
  "mulxq %[" T4 "], %[lo], %[hi]\n\t"                    \
  "adcxq %[lo], %[" T0 "]\n\t"                           \
  "adoxq %[hi], %[" T1 "]\n\t"                           \
  "mulxq %[" T5 "], %[lo], %[hi]\n\t"                    \
  "adcxq %[lo], %[" T1 "]\n\t"                           \
  "adoxq %[hi], %[" T2 "]\n\t"                           \
  "mulxq %[" T6 "], %[lo], %[hi]\n\t"                    \
  "adcxq %[lo], %[" T2 "]\n\t"                           \
  "adoxq %[hi], %[" T3 "]\n\t"                           \
  "mulxq %[" T7 "], %[lo], %[" T4 "]\n\t"                \
  "adcxq %[lo], %[" T3 "]\n\t"                           \
  "movl $0, %k[lo]\n\t" /* mov keeps the flags */        \
  "adoxq %[lo], %[" T4 "]\n\t"                           \
  "adcxq %[lo], %[" T4 "]\n\t"                           \
  VY_FE64_FOLD_TOP(T0, T1, T2, T3, T4)

// Row I of a product: a b[I] added into T0..T4 (T4 zeroed here), low halves
// on the carry chain, high halves on the overflow chain.
#define VY_FE64_ROW(I, T0, T1, T2, T3, T4)            \
  "movq " VY_FE64_AT(b, I) ", %%rdx\n\t"              \
  "xorl %k[" T4 "], %k[" T4 "]\n\t"                   \
  "mulxq " VY_FE64_AT(a, 0) ", %[lo], %[hi]\n\t"      \
  "adcxq %[lo], %[" T0 "]\n\t"                        \
  "adoxq %[hi], %[" T1 "]\n\t"                        \
  "mulxq " VY_FE64_AT(a, 1) ", %[lo], %[hi]\n\t"      \
  "adcxq %[lo], %[" T1 "]\n\t"                        \
  "adoxq %[hi], %[" T2 "]\n\t"                        \
  "mulxq " VY_FE64_AT(a, 2) ", %[lo], %[hi]\n\t"      \
  "adcxq %[lo], %[" T2 "]\n\t"                        \
  "adoxq %[hi], %[" T3 "]\n\t"                        \
  "mulxq " VY_FE64_AT(a, 3) ", %[lo], %[hi]\n\t"      \
  "adcxq %[lo], %[" T3 "]\n\t"                        \
  "adoxq %[hi], %[" T4 "]\n\t"                        \
  "movl $0, %k[lo]\n\t"                               \
  "adcxq %[lo], %[" T4 "]\n\t"

// a b: the 512-bit product by four rows of MULX (the first a plain one on
// one chain), reduced. Both operands are read from memory.
[[gnu::always_inline]] inline Fe Mul(const Fe& a, const Fe& b) {
  uint64_t t0, t1, t2, t3, t4, t5, t6, t7, lo, hi, dx;
  __asm__(
      "movq " VY_FE64_AT(b, 0) ", %%rdx\n\t"
      "mulxq " VY_FE64_AT(a, 0) ", %[t0], %[t1]\n\t"
      "mulxq " VY_FE64_AT(a, 1) ", %[lo], %[t2]\n\t"
      "addq %[lo], %[t1]\n\t"
      "mulxq " VY_FE64_AT(a, 2) ", %[lo], %[t3]\n\t"
      "adcq %[lo], %[t2]\n\t"
      "mulxq " VY_FE64_AT(a, 3) ", %[lo], %[t4]\n\t"
      "adcq %[lo], %[t3]\n\t"
      "adcq $0, %[t4]\n\t"
      VY_FE64_ROW(1, "t1", "t2", "t3", "t4", "t5")
      VY_FE64_ROW(2, "t2", "t3", "t4", "t5", "t6")
      VY_FE64_ROW(3, "t3", "t4", "t5", "t6", "t7")
      VY_FE64_REDUCE_WIDE("t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7")
      : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4), [t5] "=&r"(t5),
        [t6] "=&r"(t6), [t7] "=&r"(t7), [lo] "=&r"(lo), [hi] "=&r"(hi), "=&d"(dx)
      : VY_FE64_IN(a, a), VY_FE64_IN(b, b)
      : VY_FE64_CLOBBERS);
  (void)t4, (void)t5, (void)t6, (void)t7, (void)hi, (void)dx;
  return Fe{{t0, t1, t2, t3}};
}

// a^2 on limbs in registers, so that a run of squares keeps its value
// there: the six cross products once, then doubled on the carry chain while
// the four squares go in on the overflow chain (10 MULX against the
// product's 16), reduced. Limb 0 of the square takes a0's register and limb
// 7 a3's, each once its limb is read for the last time.
[[gnu::always_inline]] inline Fe Sqr(const Fe& a) {
  uint64_t a0 = a.v[0], a1 = a.v[1], a2 = a.v[2], a3 = a.v[3];
  uint64_t t1, t2, t3, t4, t5, t6, lo, hi, dx;
  __asm__(
      // The cross products a_i a_j (i < j) in t1..t6: a0's row on the carry
      // chain, a1 a2 and a1 a3 on the overflow chain beside it, a2 a3 last;
      // they stay below 2^448.
      "xorl %k[lo], %k[lo]\n\t"
      "movq %[a0], %%rdx\n\t"
      "mulxq %[a1], %[t1], %[t2]\n\t"
      "mulxq %[a2], %[lo], %[t3]\n\t"
      "adcxq %[lo], %[t2]\n\t"
      "mulxq %[a3], %[lo], %[t4]\n\t"
      "adcxq %[lo], %[t3]\n\t"
      "movq %[a1], %%rdx\n\t"
      "mulxq %[a2], %[lo], %[hi]\n\t"
      "adoxq %[lo], %[t3]\n\t"
      "adcxq %[hi], %[t4]\n\t"
      "mulxq %[a3], %[lo], %[t5]\n\t"
      "adoxq %[lo], %[t4]\n\t"
      "movq %[a2], %%rdx\n\t"
      "mulxq %[a3], %[lo], %[t6]\n\t"
      "adcxq %[lo], %[t5]\n\t"
      "movl $0, %k[hi]\n\t"
      "adoxq %[hi], %[t5]\n\t"
      "adcxq %[hi], %[t6]\n\t"
      "adoxq %[hi], %[t6]\n\t"
      // Doubled (ADCX t, t) with the squares a_i^2 at limbs 2i, 2i + 1.
      "xorl %k[lo], %k[lo]\n\t"
      "movq %[a0], %%rdx\n\t"
      "mulxq %%rdx, %[a0], %[hi]\n\t"
      "adcxq %[t1], %[t1]\n\t"
      "adoxq %[hi], %[t1]\n\t"
      "movq %[a1], %%rdx\n\t"
      "mulxq %%rdx, %[lo], %[hi]\n\t"
      "adcxq %[t2], %[t2]\n\t"
      "adoxq %[lo], %[t2]\n\t"
      "adcxq %[t3], %[t3]\n\t"
      "adoxq %[hi], %[t3]\n\t"
      "movq %[a2], %%rdx\n\t"
      "mulxq %%rdx, %[lo], %[hi]\n\t"
      "adcxq %[t4], %[t4]\n\t"
      "adoxq %[lo], %[t4]\n\t"
      "adcxq %[t5], %[t5]\n\t"
      "adoxq %[hi], %[t5]\n\t"
      "movq %[a3], %%rdx\n\t"
      "movl $0, %k[a3]\n\t"
      "mulxq %%rdx, %[lo], %[hi]\n\t"
      "adcxq %[t6], %[t6]\n\t"
      "adoxq %[lo], %[t6]\n\t"
      "adcxq %[a3], %[a3]\n\t"
      "adoxq %[hi], %[a3]\n\t"
      VY_FE64_REDUCE_WIDE("a0", "t1", "t2", "t3", "t4", "t5", "t6", "a3")
      : [a0] "+&r"(a0), [a1] "+&r"(a1), [a2] "+&r"(a2), [a3] "+&r"(a3), [t1] "=&r"(t1), [t2] "=&r"(t2),
        [t3] "=&r"(t3), [t4] "=&r"(t4), [t5] "=&r"(t5), [t6] "=&r"(t6), [lo] "=&r"(lo), [hi] "=&r"(hi),
        "=&d"(dx)
      :
      : "cc");
  (void)a1, (void)a2, (void)a3, (void)t4, (void)t5, (void)t6, (void)hi, (void)dx;
  return Fe{{a0, t1, t2, t3}};
}

// a k for a constant k below 2^32: one MULX row into five limbs, the top
// one (below 2^32) folded.
[[gnu::always_inline]] inline Fe MulSmall(const Fe& a, uint32_t k) {
  uint64_t t0, t1, t2, t3, t4, lo, dx = k;
  __asm__(
      "mulxq " VY_FE64_AT(a, 0) ", %[t0], %[t1]\n\t"
      "mulxq " VY_FE64_AT(a, 1) ", %[lo], %[t2]\n\t"
      "addq %[lo], %[t1]\n\t"
      "mulxq " VY_FE64_AT(a, 2) ", %[lo], %[t3]\n\t"
      "adcq %[lo], %[t2]\n\t"
      "mulxq " VY_FE64_AT(a, 3) ", %[lo], %[t4]\n\t"
      "adcq %[lo], %[t3]\n\t"
      "adcq $0, %[t4]\n\t"
      VY_FE64_FOLD_TOP("t0", "t1", "t2", "t3", "t4")
      : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4), [lo] "=&r"(lo)
      : "d"(dx), VY_FE64_IN(a, a)
      : VY_FE64_CLOBBERS);
  (void)t4;
  return Fe{{t0, t1, t2, t3}};
}

// a + b mod 2^256 - 38: the carry out of 2^256 comes back as 38, and once
// more where that carries (the sum is then below 38, so no third time).
[[gnu::always_inline]] inline Fe Add(const Fe& a, const Fe& b) {
  uint64_t r0 = a.v[0], r1 = a.v[1], r2 = a.v[2], r3 = a.v[3], m;
  __asm__(
      "addq " VY_FE64_AT(b, 0) ", %[r0]\n\t"
      "adcq " VY_FE64_AT(b, 1) ", %[r1]\n\t"
      "adcq " VY_FE64_AT(b, 2) ", %[r2]\n\t"
      "adcq " VY_FE64_AT(b, 3) ", %[r3]\n\t"
      "sbbq %[m], %[m]\n\t"
      "andl $38, %k[m]\n\t"
      "addq %[m], %[r0]\n\t"
      "adcq $0, %[r1]\n\t"
      "adcq $0, %[r2]\n\t"
      "adcq $0, %[r3]\n\t"
      "sbbq %[m], %[m]\n\t"
      "andl $38, %k[m]\n\t"
      "addq %[m], %[r0]\n\t"
      : [r0] "+&r"(r0), [r1] "+&r"(r1), [r2] "+&r"(r2), [r3] "+&r"(r3), [m] "=&r"(m)
      : VY_FE64_IN(b, b)
      : VY_FE64_CLOBBERS);
  return Fe{{r0, r1, r2, r3}};
}

// a - b mod 2^256 - 38: the borrow out of 2^256 is taken back as 38 less,
// and once more where that borrows (the difference is then at least
// 2^256 - 38, so no third time).
[[gnu::always_inline]] inline Fe Sub(const Fe& a, const Fe& b) {
  uint64_t r0 = a.v[0], r1 = a.v[1], r2 = a.v[2], r3 = a.v[3], m;
  __asm__(
      "subq " VY_FE64_AT(b, 0) ", %[r0]\n\t"
      "sbbq " VY_FE64_AT(b, 1) ", %[r1]\n\t"
      "sbbq " VY_FE64_AT(b, 2) ", %[r2]\n\t"
      "sbbq " VY_FE64_AT(b, 3) ", %[r3]\n\t"
      "sbbq %[m], %[m]\n\t"
      "andl $38, %k[m]\n\t"
      "subq %[m], %[r0]\n\t"
      "sbbq $0, %[r1]\n\t"
      "sbbq $0, %[r2]\n\t"
      "sbbq $0, %[r3]\n\t"
      "sbbq %[m], %[m]\n\t"
      "andl $38, %k[m]\n\t"
      "subq %[m], %[r0]\n\t"
      : [r0] "+&r"(r0), [r1] "+&r"(r1), [r2] "+&r"(r2), [r3] "+&r"(r3), [m] "=&r"(m)
      : VY_FE64_IN(b, b)
      : VY_FE64_CLOBBERS);
  return Fe{{r0, r1, r2, r3}};
}

#undef VY_FE64_ROW
#undef VY_FE64_REDUCE_WIDE
#undef VY_FE64_FOLD_TOP
#undef VY_FE64_CLOBBERS
#undef VY_FE64_IN
#undef VY_FE64_AT

inline Fe Neg(const Fe& a) { return Sub(Zero(), a); }

// mask all ones: a and b exchange; mask 0: nothing changes.
inline void CondSwap(Fe& a, Fe& b, uint64_t mask) {
  VY_FE64_UNROLL
  for (int i = 0; i < 4; ++i) {
    const uint64_t t = mask & (a.v[i] ^ b.v[i]);
    a.v[i] ^= t;
    b.v[i] ^= t;
  }
}

// mask all ones: r = a; mask 0: r unchanged.
inline void CondMove(Fe& r, const Fe& a, uint64_t mask) {
  VY_FE64_UNROLL
  for (int i = 0; i < 4; ++i) r.v[i] ^= mask & (r.v[i] ^ a.v[i]);
}

// All ones when a = 0 (mod p), else 0.
inline uint64_t ZeroMask(const Fe& a) {
  uint64_t s[4];
  ToBytes(reinterpret_cast<uint8_t*>(s), a);
  const uint64_t any = s[0] | s[1] | s[2] | s[3];
  return ((any | (0 - any)) >> 63) - 1;
}

inline uint64_t EqualMask(const Fe& a, const Fe& b) { return ZeroMask(Sub(a, b)); }

// a^(2^n): the squares one after another, each inlined.
inline Fe SqrTimes(Fe a, int n) {
  for (int i = 0; i < n; ++i) a = Sqr(a);
  return a;
}

// 1 / a (0 for a = 0) and a^((p - 5) / 8), by the field's addition chain.
inline Fe Invert(const Fe& a) { return f25519_chain::Invert(a); }
inline Fe PowP58(const Fe& a) { return f25519_chain::PowP58(a); }

#undef VY_FE64_UNROLL

}  // namespace f25519_adx
}  // namespace cryptolib

#else

namespace cryptolib::f25519_adx {
inline constexpr bool kBuilt = false;
}  // namespace cryptolib::f25519_adx

#endif
