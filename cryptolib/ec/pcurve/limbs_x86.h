// Modular addition, subtraction and halving on 4 limbs by ADD/ADC and
// SUB/SBB chains, for the fields that take the MULX/ADX product: the 128-bit
// sums of limbs.h compile to spilled carries there. The correction is taken
// by CMOV or by a mask, never by a branch. The operands are read through
// their addresses and, optimised, named as memory inputs (mont_mul_adx4.h).
// x86-64 only.
#pragma once

#if defined(__x86_64__)
#include <cstdint>

#include "cryptolib/ec/pcurve/mont_mul_adx4.h"

namespace cryptolib::pcurve {

// r = a + b mod p for a, b below p (4 limbs each).
[[gnu::always_inline]] inline void ModAdd4(const uint64_t* a, const uint64_t* b, const uint64_t* p, uint64_t* r) {
  uint64_t s0, s1, s2, s3, d0, d1, d2, d3, carry;
  __asm__(
      "xorl %k[carry], %k[carry]\n\t"
      "movq 0(%[a]), %[s0]\n\t"
      "movq 8(%[a]), %[s1]\n\t"
      "movq 16(%[a]), %[s2]\n\t"
      "movq 24(%[a]), %[s3]\n\t"
      "addq 0(%[b]), %[s0]\n\t"
      "adcq 8(%[b]), %[s1]\n\t"
      "adcq 16(%[b]), %[s2]\n\t"
      "adcq 24(%[b]), %[s3]\n\t"
      "adcq $0, %[carry]\n\t"
      "movq %[s0], %[d0]\n\t"
      "movq %[s1], %[d1]\n\t"
      "movq %[s2], %[d2]\n\t"
      "movq %[s3], %[d3]\n\t"
      "subq 0(%[p]), %[d0]\n\t"
      "sbbq 8(%[p]), %[d1]\n\t"
      "sbbq 16(%[p]), %[d2]\n\t"
      "sbbq 24(%[p]), %[d3]\n\t"
      // A borrow past the carry: the sum is below p and stays.
      "sbbq $0, %[carry]\n\t"
      "cmovcq %[s0], %[d0]\n\t"
      "cmovcq %[s1], %[d1]\n\t"
      "cmovcq %[s2], %[d2]\n\t"
      "cmovcq %[s3], %[d3]\n\t"
      : [s0] "=&r"(s0), [s1] "=&r"(s1), [s2] "=&r"(s2), [s3] "=&r"(s3), [d0] "=&r"(d0), [d1] "=&r"(d1),
        [d2] "=&r"(d2), [d3] "=&r"(d3), [carry] "=&r"(carry)
      : [a] "r"(a), [b] "r"(b), [p] "r"(p) VY_LIMBS4_READ("m"(Limbs4(a)), "m"(Limbs4(b)), "m"(Limbs4(p)))
      : VY_LIMBS4_CLOBBER);
  r[0] = d0;
  r[1] = d1;
  r[2] = d2;
  r[3] = d3;
}

// r = a - b mod p for a, b below p (4 limbs each): p added back under the
// mask of the borrow.
[[gnu::always_inline]] inline void ModSub4(const uint64_t* a, const uint64_t* b, const uint64_t* p, uint64_t* r) {
  uint64_t d0, d1, d2, d3, t0, t1, t2, t3, mask;
  __asm__(
      "movq 0(%[a]), %[d0]\n\t"
      "movq 8(%[a]), %[d1]\n\t"
      "movq 16(%[a]), %[d2]\n\t"
      "movq 24(%[a]), %[d3]\n\t"
      "subq 0(%[b]), %[d0]\n\t"
      "sbbq 8(%[b]), %[d1]\n\t"
      "sbbq 16(%[b]), %[d2]\n\t"
      "sbbq 24(%[b]), %[d3]\n\t"
      "sbbq %[mask], %[mask]\n\t"
      "movq 0(%[p]), %[t0]\n\t"
      "movq 8(%[p]), %[t1]\n\t"
      "movq 16(%[p]), %[t2]\n\t"
      "movq 24(%[p]), %[t3]\n\t"
      "andq %[mask], %[t0]\n\t"
      "andq %[mask], %[t1]\n\t"
      "andq %[mask], %[t2]\n\t"
      "andq %[mask], %[t3]\n\t"
      "addq %[t0], %[d0]\n\t"
      "adcq %[t1], %[d1]\n\t"
      "adcq %[t2], %[d2]\n\t"
      "adcq %[t3], %[d3]\n\t"
      : [d0] "=&r"(d0), [d1] "=&r"(d1), [d2] "=&r"(d2), [d3] "=&r"(d3), [t0] "=&r"(t0), [t1] "=&r"(t1),
        [t2] "=&r"(t2), [t3] "=&r"(t3), [mask] "=&r"(mask)
      : [a] "r"(a), [b] "r"(b), [p] "r"(p) VY_LIMBS4_READ("m"(Limbs4(a)), "m"(Limbs4(b)), "m"(Limbs4(p)))
      : VY_LIMBS4_CLOBBER);
  r[0] = d0;
  r[1] = d1;
  r[2] = d2;
  r[3] = d3;
}

// r = a / 2 mod p for a below p and p odd (4 limbs each): p added under the
// mask of a's low bit, so that the sum is even, then the five-limb sum
// shifted right by one.
[[gnu::always_inline]] inline void ModHalve4(const uint64_t* a, const uint64_t* p, uint64_t* r) {
  uint64_t d0, d1, d2, d3, t0, t1, t2, t3;
  __asm__(
      "movq 0(%[a]), %[d0]\n\t"
      "movq 8(%[a]), %[d1]\n\t"
      "movq 16(%[a]), %[d2]\n\t"
      "movq 24(%[a]), %[d3]\n\t"
      "movq %[d0], %[t3]\n\t"
      "andl $1, %k[t3]\n\t"
      "negq %[t3]\n\t"
      "movq 0(%[p]), %[t0]\n\t"
      "movq 8(%[p]), %[t1]\n\t"
      "movq 16(%[p]), %[t2]\n\t"
      "andq %[t3], %[t0]\n\t"
      "andq %[t3], %[t1]\n\t"
      "andq %[t3], %[t2]\n\t"
      "andq 24(%[p]), %[t3]\n\t"
      "addq %[t0], %[d0]\n\t"
      "adcq %[t1], %[d1]\n\t"
      "adcq %[t2], %[d2]\n\t"
      "adcq %[t3], %[d3]\n\t"
      // The carry out becomes the top bit (its lowest bit, shifted in).
      "sbbq %[t0], %[t0]\n\t"
      "shrdq $1, %[d1], %[d0]\n\t"
      "shrdq $1, %[d2], %[d1]\n\t"
      "shrdq $1, %[d3], %[d2]\n\t"
      "shrdq $1, %[t0], %[d3]\n\t"
      : [d0] "=&r"(d0), [d1] "=&r"(d1), [d2] "=&r"(d2), [d3] "=&r"(d3), [t0] "=&r"(t0), [t1] "=&r"(t1),
        [t2] "=&r"(t2), [t3] "=&r"(t3)
      : [a] "r"(a), [p] "r"(p) VY_LIMBS4_READ("m"(Limbs4(a)), "m"(Limbs4(p)))
      : VY_LIMBS4_CLOBBER);
  r[0] = d0;
  r[1] = d1;
  r[2] = d2;
  r[3] = d3;
}

}  // namespace cryptolib::pcurve
#endif
