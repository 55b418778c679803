// The 4-limb Montgomery product t = a b / 2^256 (mod p, below 2p, in five
// limbs) by MULX with two carry chains (ADOX on the overflow flag for the
// low halves, ADCX on the carry flag for the high halves), all in registers,
// for processors with BMI2 and ADX. The caller checks the CPU and makes the
// final subtraction.
//
// Four rounds, one per limb b[i]: the accumulator (five limbs and a carry
// limb) takes a b[i], then m p with m = t0 (-p^-1) mod 2^64, which clears
// its low limb; the six registers then rotate by one instead of shifting.
// A fixed instruction sequence: no branch and no address depends on the
// values. The operands are read through their addresses (a "memory"
// clobber, not memory operands, which would need registers of their own).
// P-256's prime has a product of its own with a cheaper reduction; the
// squares (P-256's and the general one) take each cross product once.
#pragma once

#include <cstdint>

namespace cryptolib::pcurve {

#if defined(__x86_64__)
inline constexpr bool kMulxAdxBuilt = true;

// Adds x[0..3] * rdx into t0..t3, with the carries into t4 and t5 (t5 is
// zero on entry and takes at most a bit). Clears both flags first.
#define VY_ADX4_ROW(X, T0, T1, T2, T3, T4, T5)             \
  "xorl %k[lo], %k[lo]\n\t"                                \
  "mulxq 0(%[" X "]), %[lo], %[hi]\n\t"                    \
  "adoxq %[lo], %[" T0 "]\n\t"                             \
  "adcxq %[hi], %[" T1 "]\n\t"                             \
  "mulxq 8(%[" X "]), %[lo], %[hi]\n\t"                    \
  "adoxq %[lo], %[" T1 "]\n\t"                             \
  "adcxq %[hi], %[" T2 "]\n\t"                             \
  "mulxq 16(%[" X "]), %[lo], %[hi]\n\t"                   \
  "adoxq %[lo], %[" T2 "]\n\t"                             \
  "adcxq %[hi], %[" T3 "]\n\t"                             \
  "mulxq 24(%[" X "]), %[lo], %[hi]\n\t"                   \
  "adoxq %[lo], %[" T3 "]\n\t"                             \
  "adcxq %[hi], %[" T4 "]\n\t"                             \
  "movl $0, %k[lo]\n\t" /* mov keeps the flags */          \
  "adoxq %[lo], %[" T4 "]\n\t"                             \
  "adcxq %[lo], %[" T5 "]\n\t"                             \
  "adoxq %[lo], %[" T5 "]\n\t"

// The first round's product row, a b[0] into T0 ... T4 with T5 zero: the
// accumulator is still zero, so the row is a plain product on one carry
// chain, with no sums to clear or carries to take in.
#define VY_ADX4_FIRST_ROW(T0, T1, T2, T3, T4, T5) \
  "xorl %k[" T5 "], %k[" T5 "]\n\t"                 \
  "movq 0(%[b]), %%rdx\n\t"                         \
  "mulxq 0(%[a]), %[" T0 "], %[" T1 "]\n\t"         \
  "mulxq 8(%[a]), %[lo], %[" T2 "]\n\t"             \
  "mulxq 16(%[a]), %[hi], %[" T3 "]\n\t"            \
  "addq %[lo], %[" T1 "]\n\t"                       \
  "adcq %[hi], %[" T2 "]\n\t"                       \
  "mulxq 24(%[a]), %[lo], %[" T4 "]\n\t"            \
  "adcq %[lo], %[" T3 "]\n\t"                       \
  "adcq $0, %[" T4 "]\n\t"

// One round: the product row of b[I], then the reduction row, which leaves
// T0 zero (it becomes the next round's carry limb).
#define VY_ADX4_ROUND(I, T0, T1, T2, T3, T4, T5) \
  "movq 8*" I "(%[b]), %%rdx\n\t"                \
  VY_ADX4_ROW("a", T0, T1, T2, T3, T4, T5)      \
  "movq %[" T0 "], %%rdx\n\t"                    \
  "imulq %[n0], %%rdx\n\t"                       \
  VY_ADX4_ROW("p", T0, T1, T2, T3, T4, T5)

inline void MontMulAdx4(const uint64_t* a, const uint64_t* b, const uint64_t* p, uint64_t n0, uint64_t* t) {
  uint64_t t0, t1, t2, t3, t4, t5, lo, hi;
  __asm__(
      VY_ADX4_FIRST_ROW("t0", "t1", "t2", "t3", "t4", "t5")
      "movq %[t0], %%rdx\n\t"
      "imulq %[n0], %%rdx\n\t"
      VY_ADX4_ROW("p", "t0", "t1", "t2", "t3", "t4", "t5")
      VY_ADX4_ROUND("1", "t1", "t2", "t3", "t4", "t5", "t0")
      VY_ADX4_ROUND("2", "t2", "t3", "t4", "t5", "t0", "t1")
      VY_ADX4_ROUND("3", "t3", "t4", "t5", "t0", "t1", "t2")
      : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4), [t5] "=&r"(t5),
        [lo] "=&r"(lo), [hi] "=&r"(hi)
      : [a] "r"(a), [b] "r"(b), [p] "r"(p), [n0] "rm"(n0)
      : "rdx", "cc", "memory");
  // The rounds rotated the registers four times: the result starts at t4.
  (void)t3;
  t[0] = t4;
  t[1] = t5;
  t[2] = t0;
  t[3] = t1;
  t[4] = t2;
}

// P-256's reduction of T0..T5 by m = T0 (-p^-1 = 1): with
// p = 2^256 - 2^224 + 2^192 + 2^96 - 1, T + m p = T - m + m 2^96 +
// m p3 2^192 (p3 = 2^64 - 2^32 + 1, p's top limb): T0 cancels, m 2^96
// enters limbs 1 and 2 by shifts, and one MULX makes m p3. Leaves T0 zero.
#define VY_P256_REDUCE(T0, T1, T2, T3, T4, T5) \
  "movq %[" T0 "], %%rdx\n\t"                  \
  "movq %[" T0 "], %[lo]\n\t"                  \
  "shlq $32, %[lo]\n\t"                        \
  "shrq $32, %[" T0 "]\n\t"                    \
  "mulxq 24(%[p]), %[hi], %%rdx\n\t"           \
  "addq %[lo], %[" T1 "]\n\t"                  \
  "adcq %[" T0 "], %[" T2 "]\n\t"              \
  "adcq %[hi], %[" T3 "]\n\t"                  \
  "adcq %%rdx, %[" T4 "]\n\t"                  \
  "adcq $0, %[" T5 "]\n\t"                     \
  "xorl %k[" T0 "], %k[" T0 "]\n\t"

#define VY_P256_ROUND(I, T0, T1, T2, T3, T4, T5) \
  "movq 8*" I "(%[b]), %%rdx\n\t"              \
  VY_ADX4_ROW("a", T0, T1, T2, T3, T4, T5)      \
  VY_P256_REDUCE(T0, T1, T2, T3, T4, T5)

// The four limbs at p as one memory operand: optimised, the P-256 kernels
// and the 4-limb sums name the memory they read instead of clobbering all
// memory, so that the point formulas they are inlined into keep their other
// values in registers. Unoptimised, the compiler gives each such operand a
// register of its own, more than are left, and the clobber stays.
[[gnu::always_inline]] inline const uint64_t (&Limbs4(const uint64_t* p))[4] {
  return *reinterpret_cast<const uint64_t(*)[4]>(p);
}
#if defined(__OPTIMIZE__)
#define VY_LIMBS4_READ(...) , __VA_ARGS__
#define VY_LIMBS4_CLOBBER "cc"
#else
#define VY_LIMBS4_READ(...)
#define VY_LIMBS4_CLOBBER "cc", "memory"
#endif

// r = a b / 2^256 mod p for P-256's prime p (at p), a and b below p, fully
// reduced: the rounds as above with P-256's own reduction, then p
// subtracted and the difference kept unless it borrowed (CMOV).
// The rounds of MontMulP256Adx and MontMulSubP256Adx: the product, fully
// reduced, in lo, hi, RDX and t3.
#define VY_P256_MUL_BODY                                  \
  VY_ADX4_FIRST_ROW("t0", "t1", "t2", "t3", "t4", "t5")   \
  VY_P256_REDUCE("t0", "t1", "t2", "t3", "t4", "t5")      \
  VY_P256_ROUND("1", "t1", "t2", "t3", "t4", "t5", "t0")  \
  VY_P256_ROUND("2", "t2", "t3", "t4", "t5", "t0", "t1")  \
  VY_P256_ROUND("3", "t3", "t4", "t5", "t0", "t1", "t2")  \
  /* The sum is t4 t5 t0 t1 with the top bit in t2, below 2p. */ \
  "movq %[t4], %[lo]\n\t"                                 \
  "movq %[t5], %[hi]\n\t"                                 \
  "movq %[t0], %%rdx\n\t"                                 \
  "movq %[t1], %[t3]\n\t"                                 \
  "subq 0(%[p]), %[lo]\n\t"                               \
  "sbbq 8(%[p]), %[hi]\n\t"                               \
  "sbbq 16(%[p]), %%rdx\n\t"                              \
  "sbbq 24(%[p]), %[t3]\n\t"                              \
  "sbbq $0, %[t2]\n\t"                                    \
  "cmovcq %[t4], %[lo]\n\t"                               \
  "cmovcq %[t5], %[hi]\n\t"                               \
  "cmovcq %[t0], %%rdx\n\t"                               \
  "cmovcq %[t1], %[t3]\n\t"

[[gnu::always_inline]] inline void MontMulP256Adx(const uint64_t* a, const uint64_t* b, const uint64_t* p,
                                                    uint64_t* r) {
  uint64_t t0, t1, t2, t3, t4, t5, lo, hi, dx;
  __asm__(
      VY_P256_MUL_BODY
      : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4), [t5] "=&r"(t5),
        [lo] "=&r"(lo), [hi] "=&r"(hi), "=&d"(dx)
      : [a] "r"(a), [b] "r"(b), [p] "r"(p) VY_LIMBS4_READ("m"(Limbs4(a)), "m"(Limbs4(b)), "m"(Limbs4(p)))
      : VY_LIMBS4_CLOBBER);
  r[0] = lo;
  r[1] = hi;
  r[2] = dx;
  r[3] = t3;
}

// D0..D3 += MASK & p for P-256's prime p (its carry out dropped): p's low
// limb is all ones and its third zero, so the mask itself and a shifted copy
// make two of its limbs, and only the top limb is read from p. Clobbers H1
// and H3.
#define VY_P256_ADD_MASKED_P(MASK, D0, D1, D2, D3, H1, H3) \
  "movq %[" MASK "], %[" H1 "]\n\t"                        \
  "shrq $32, %[" H1 "]\n\t"                                \
  "movq 24(%[p]), %[" H3 "]\n\t"                           \
  "andq %[" MASK "], %[" H3 "]\n\t"                        \
  "addq %[" MASK "], %" D0 "\n\t"                          \
  "adcq %[" H1 "], %" D1 "\n\t"                            \
  "adcq $0, %" D2 "\n\t"                                   \
  "adcq %[" H3 "], %" D3 "\n\t"

// r = a b / 2^256 - c mod p for P-256's prime p (at p), a, b, c below p:
// MontMulP256Adx's product, then c subtracted in the same registers and p
// added back under the borrow's mask. The product's result never goes
// through memory before the difference, a step off the doubling's longest
// chain.
[[gnu::always_inline]] inline void MontMulSubP256Adx(const uint64_t* a, const uint64_t* b, const uint64_t* c,
                                                       const uint64_t* p, uint64_t* r) {
  uint64_t t0, t1, t2, t3, t4, t5, lo, hi, dx;
  __asm__(
      VY_P256_MUL_BODY
      "subq 0(%[c]), %[lo]\n\t"
      "sbbq 8(%[c]), %[hi]\n\t"
      "sbbq 16(%[c]), %%rdx\n\t"
      "sbbq 24(%[c]), %[t3]\n\t"
      "sbbq %[t0], %[t0]\n\t"
      VY_P256_ADD_MASKED_P("t0", "[lo]", "[hi]", "%rdx", "[t3]", "t1", "t2")
      : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4), [t5] "=&r"(t5),
        [lo] "=&r"(lo), [hi] "=&r"(hi), "=&d"(dx)
      : [a] "r"(a), [b] "r"(b), [c] "r"(c), [p] "r"(p)
        VY_LIMBS4_READ("m"(Limbs4(a)), "m"(Limbs4(b)), "m"(Limbs4(c)), "m"(Limbs4(p)))
      : VY_LIMBS4_CLOBBER);
  (void)t4, (void)t5;
  r[0] = lo;
  r[1] = hi;
  r[2] = dx;
  r[3] = t3;
}

// x = a - 2s and t = s - x (= 3s - a) mod P-256's prime p (at p), a and s
// below p: the doubling's X3 = M^2 - 2S and the factor S - X3 of its Y3,
// the three sums in registers one after the other instead of each through
// memory. Twelve registers: the masked limbs of p take u's first two
// registers once u is subtracted, then a's and s's once those are read for
// the last time, so that the block builds with the frame pointer and
// AddressSanitizer holding theirs.
[[gnu::always_inline]] inline void SubTwiceP256(const uint64_t* a, const uint64_t* s, const uint64_t* p,
                                                uint64_t* x, uint64_t* t) {
  uint64_t x0, x1, x2, x3, u0, u1, u2, u3, k;
  __asm__(
      // u = 2s mod p: the doubled s, p subtracted unless that borrows past
      // the carry.
      "xorl %k[k], %k[k]\n\t"
      "movq 0(%[s]), %[x0]\n\t"
      "movq 8(%[s]), %[x1]\n\t"
      "movq 16(%[s]), %[x2]\n\t"
      "movq 24(%[s]), %[x3]\n\t"
      "addq %[x0], %[x0]\n\t"
      "adcq %[x1], %[x1]\n\t"
      "adcq %[x2], %[x2]\n\t"
      "adcq %[x3], %[x3]\n\t"
      "adcq $0, %[k]\n\t"
      "movq %[x0], %[u0]\n\t"
      "movq %[x1], %[u1]\n\t"
      "movq %[x2], %[u2]\n\t"
      "movq %[x3], %[u3]\n\t"
      "subq 0(%[p]), %[u0]\n\t"
      "sbbq 8(%[p]), %[u1]\n\t"
      "sbbq 16(%[p]), %[u2]\n\t"
      "sbbq 24(%[p]), %[u3]\n\t"
      "sbbq $0, %[k]\n\t"
      "cmovcq %[x0], %[u0]\n\t"
      "cmovcq %[x1], %[u1]\n\t"
      "cmovcq %[x2], %[u2]\n\t"
      "cmovcq %[x3], %[u3]\n\t"
      // x = a - u, p added back where it borrows.
      "movq 0(%[a]), %[x0]\n\t"
      "movq 8(%[a]), %[x1]\n\t"
      "movq 16(%[a]), %[x2]\n\t"
      "movq 24(%[a]), %[x3]\n\t"
      "subq %[u0], %[x0]\n\t"
      "sbbq %[u1], %[x1]\n\t"
      "sbbq %[u2], %[x2]\n\t"
      "sbbq %[u3], %[x3]\n\t"
      "sbbq %[k], %[k]\n\t"
      VY_P256_ADD_MASKED_P("k", "[x0]", "[x1]", "[x2]", "[x3]", "u0", "u1")
      // t = s - x, the same way.
      "movq 0(%[s]), %[u0]\n\t"
      "movq 8(%[s]), %[u1]\n\t"
      "movq 16(%[s]), %[u2]\n\t"
      "movq 24(%[s]), %[u3]\n\t"
      "subq %[x0], %[u0]\n\t"
      "sbbq %[x1], %[u1]\n\t"
      "sbbq %[x2], %[u2]\n\t"
      "sbbq %[x3], %[u3]\n\t"
      "sbbq %[k], %[k]\n\t"
      VY_P256_ADD_MASKED_P("k", "[u0]", "[u1]", "[u2]", "[u3]", "a", "s")
      : [x0] "=&r"(x0), [x1] "=&r"(x1), [x2] "=&r"(x2), [x3] "=&r"(x3), [u0] "=&r"(u0), [u1] "=&r"(u1),
        [u2] "=&r"(u2), [u3] "=&r"(u3), [k] "=&r"(k), [a] "+r"(a), [s] "+r"(s)
      : [p] "r"(p) VY_LIMBS4_READ("m"(Limbs4(a)), "m"(Limbs4(s)), "m"(Limbs4(p)))
      : VY_LIMBS4_CLOBBER);
  x[0] = x0;
  x[1] = x1;
  x[2] = x2;
  x[3] = x3;
  t[0] = u0;
  t[1] = u1;
  t[2] = u2;
  t[3] = u3;
}

// One reduction round of a square's low half on the window T0..T3 (below
// 2^256): as VY_P256_REDUCE, with m p3's high limb and the carry becoming
// the window's new top limb in T0's register. The window stays below
// (2^256 + 2^64 p) / 2^64 < 2^256.
#define VY_P256_REDUCE_WINDOW(T0, T1, T2, T3) \
  "movq %[" T0 "], %%rdx\n\t"                 \
  "movq %[" T0 "], %[lo]\n\t"                 \
  "shlq $32, %[lo]\n\t"                       \
  "shrq $32, %[" T0 "]\n\t"                   \
  "mulxq 24(%[p]), %[hi], %%rdx\n\t"          \
  "addq %[lo], %[" T1 "]\n\t"                 \
  "adcq %[" T0 "], %[" T2 "]\n\t"             \
  "adcq %[hi], %[" T3 "]\n\t"                 \
  "adcq $0, %%rdx\n\t"                        \
  "movq %%rdx, %[" T0 "]\n\t"

// The square of a (4 limbs at a) in c0 ... c7: the six cross products
// once, doubled, then the four squares added. Ten MULX instead of a
// product's 16.
#define VY_SQR4_WIDE \
  /* Cross products a_i a_j (i < j) into c1 ... c6. */                 \
  "movq 0(%[a]), %%rdx\n\t"                                            \
  "mulxq 8(%[a]), %[c1], %[c2]\n\t"                                    \
  "mulxq 16(%[a]), %[lo], %[c3]\n\t"                                   \
  "addq %[lo], %[c2]\n\t"                                              \
  "mulxq 24(%[a]), %[lo], %[c4]\n\t"                                   \
  "adcq %[lo], %[c3]\n\t"                                              \
  "adcq $0, %[c4]\n\t"                                                 \
  "movq 8(%[a]), %%rdx\n\t"                                            \
  "mulxq 16(%[a]), %[lo], %[hi]\n\t"                                   \
  "mulxq 24(%[a]), %[c0], %[c5]\n\t"                                   \
  "addq %[lo], %[c3]\n\t"                                              \
  "adcq %[hi], %[c4]\n\t"                                              \
  "adcq $0, %[c5]\n\t"                                                 \
  "addq %[c0], %[c4]\n\t"                                              \
  "adcq $0, %[c5]\n\t"                                                 \
  "movq 16(%[a]), %%rdx\n\t"                                           \
  "mulxq 24(%[a]), %[lo], %[c6]\n\t"                                   \
  "addq %[lo], %[c5]\n\t"                                              \
  "adcq $0, %[c6]\n\t"                                                 \
  /* Doubled, the carry in c7. */                                      \
  "xorl %k[c7], %k[c7]\n\t"                                            \
  "addq %[c1], %[c1]\n\t"                                              \
  "adcq %[c2], %[c2]\n\t"                                              \
  "adcq %[c3], %[c3]\n\t"                                              \
  "adcq %[c4], %[c4]\n\t"                                              \
  "adcq %[c5], %[c5]\n\t"                                              \
  "adcq %[c6], %[c6]\n\t"                                              \
  "adcq $0, %[c7]\n\t"                                                 \
  /* The squares a_i^2 at limbs 2i and 2i + 1 (MOV and MULX keep CF). */ \
  "movq 0(%[a]), %%rdx\n\t"                                            \
  "mulxq %%rdx, %[c0], %[hi]\n\t"                                      \
  "addq %[hi], %[c1]\n\t"                                              \
  "movq 8(%[a]), %%rdx\n\t"                                            \
  "mulxq %%rdx, %[lo], %[hi]\n\t"                                      \
  "adcq %[lo], %[c2]\n\t"                                              \
  "adcq %[hi], %[c3]\n\t"                                              \
  "movq 16(%[a]), %%rdx\n\t"                                           \
  "mulxq %%rdx, %[lo], %[hi]\n\t"                                      \
  "adcq %[lo], %[c4]\n\t"                                              \
  "adcq %[hi], %[c5]\n\t"                                              \
  "movq 24(%[a]), %%rdx\n\t"                                           \
  "mulxq %%rdx, %[lo], %[hi]\n\t"                                      \
  "adcq %[lo], %[c6]\n\t"                                              \
  "adcq %[hi], %[c7]\n\t"

// The low half reduced by four rounds of ROUND: the window rotates back to
// c0 ... c3.
#define VY_SQR4_REDUCE_LOW(ROUND) \
  ROUND("c0", "c1", "c2", "c3")   \
  ROUND("c1", "c2", "c3", "c0")   \
  ROUND("c2", "c3", "c0", "c1")   \
  ROUND("c3", "c0", "c1", "c2")

// The low half c0 ... c3, reduced by four rounds into c0 ... c3, plus the
// high half c4 ... c7: below 2p, the top bit in lo. p subtracted unless that
// borrows, the result in c4 ... c7.
#define VY_SQR4_FINISH \
  /* Plus the high half, below 2p, the top bit in lo. */ \
  "xorl %k[lo], %k[lo]\n\t"                            \
  "addq %[c4], %[c0]\n\t"                              \
  "adcq %[c5], %[c1]\n\t"                              \
  "adcq %[c6], %[c2]\n\t"                              \
  "adcq %[c7], %[c3]\n\t"                              \
  "adcq $0, %[lo]\n\t"                                 \
  "movq %[c0], %[c4]\n\t"                              \
  "movq %[c1], %[c5]\n\t"                              \
  "movq %[c2], %[c6]\n\t"                              \
  "movq %[c3], %[c7]\n\t"                              \
  "subq 0(%[p]), %[c4]\n\t"                            \
  "sbbq 8(%[p]), %[c5]\n\t"                            \
  "sbbq 16(%[p]), %[c6]\n\t"                           \
  "sbbq 24(%[p]), %[c7]\n\t"                           \
  "sbbq $0, %[lo]\n\t"                                 \
  "cmovcq %[c0], %[c4]\n\t"                            \
  "cmovcq %[c1], %[c5]\n\t"                            \
  "cmovcq %[c2], %[c6]\n\t"                            \
  "cmovcq %[c3], %[c7]\n\t"

// The squares' registers: the square's limbs, two scratch limbs and RDX.
#define VY_SQR4_OUTPUTS                                                                                 \
  [c0] "=&r"(c0), [c1] "=&r"(c1), [c2] "=&r"(c2), [c3] "=&r"(c3), [c4] "=&r"(c4), [c5] "=&r"(c5),     \
      [c6] "=&r"(c6), [c7] "=&r"(c7), [lo] "=&r"(lo), [hi] "=&r"(hi), "=&d"(dx)

// r = a^2 / 2^256 mod p for P-256's prime p (at p), a below p, fully
// reduced: the square, its low half reduced by P-256's rounds, the high
// half added and p subtracted unless that borrows.
[[gnu::always_inline]] inline void MontSqrP256Adx(const uint64_t* a, const uint64_t* p, uint64_t* r) {
  uint64_t c0, c1, c2, c3, c4, c5, c6, c7, lo, hi, dx;
  __asm__(
      VY_SQR4_WIDE
      VY_SQR4_REDUCE_LOW(VY_P256_REDUCE_WINDOW)
      VY_SQR4_FINISH
      : VY_SQR4_OUTPUTS
      : [a] "r"(a), [p] "r"(p) VY_LIMBS4_READ("m"(Limbs4(a)), "m"(Limbs4(p)))
      : VY_LIMBS4_CLOBBER);
  r[0] = c4;
  r[1] = c5;
  r[2] = c6;
  r[3] = c7;
}

// One Montgomery round on the window T0..T3 (below 2^256) for any odd p:
// m = T0 n0, T + m p by a row of MULX on the two carry chains; T0 becomes
// zero and takes the row's top limb and both carries, the window's new top
// limb. The window stays below (2^256 + 2^64 p) / 2^64 < 2^256.
#define VY_ADX4_REDUCE_WINDOW(T0, T1, T2, T3) \
  "movq %[" T0 "], %%rdx\n\t"                 \
  "imulq %[n0], %%rdx\n\t"                    \
  "xorl %k[lo], %k[lo]\n\t"                   \
  "mulxq 0(%[p]), %[lo], %[hi]\n\t"           \
  "adoxq %[lo], %[" T0 "]\n\t"                \
  "adcxq %[hi], %[" T1 "]\n\t"                \
  "mulxq 8(%[p]), %[lo], %[hi]\n\t"           \
  "adoxq %[lo], %[" T1 "]\n\t"                \
  "adcxq %[hi], %[" T2 "]\n\t"                \
  "mulxq 16(%[p]), %[lo], %[hi]\n\t"          \
  "adoxq %[lo], %[" T2 "]\n\t"                \
  "adcxq %[hi], %[" T3 "]\n\t"                \
  "mulxq 24(%[p]), %[lo], %[hi]\n\t"          \
  "adoxq %[lo], %[" T3 "]\n\t"                \
  "adcxq %[hi], %[" T0 "]\n\t"                \
  "movl $0, %k[lo]\n\t" /* mov keeps the flags */ \
  "adoxq %[lo], %[" T0 "]\n\t"

// r = a^2 / 2^256 mod p for any odd 4-limb p (at p) with n0 = -p^-1 mod
// 2^64, a below p, fully reduced: as MontSqrP256Adx with the general
// rounds (26 MULX against the product's 32).
[[gnu::always_inline]] inline void MontSqrAdx4(const uint64_t* a, const uint64_t* p, uint64_t n0, uint64_t* r) {
  uint64_t c0, c1, c2, c3, c4, c5, c6, c7, lo, hi, dx;
  __asm__(
      VY_SQR4_WIDE
      VY_SQR4_REDUCE_LOW(VY_ADX4_REDUCE_WINDOW)
      VY_SQR4_FINISH
      : VY_SQR4_OUTPUTS
      : [a] "r"(a), [p] "r"(p), [n0] "m"(n0) VY_LIMBS4_READ("m"(Limbs4(a)), "m"(Limbs4(p)))
      : VY_LIMBS4_CLOBBER);
  r[0] = c4;
  r[1] = c5;
  r[2] = c6;
  r[3] = c7;
}

#undef VY_ADX4_REDUCE_WINDOW
#undef VY_SQR4_FINISH
#undef VY_SQR4_OUTPUTS
#undef VY_SQR4_REDUCE_LOW
#undef VY_SQR4_WIDE
#undef VY_P256_REDUCE_WINDOW
#undef VY_P256_ADD_MASKED_P
#undef VY_P256_MUL_BODY
#undef VY_P256_ROUND
#undef VY_P256_REDUCE
#undef VY_ADX4_ROUND
#undef VY_ADX4_FIRST_ROW
#undef VY_ADX4_ROW
#else
inline constexpr bool kMulxAdxBuilt = false;
#endif

}  // namespace cryptolib::pcurve
