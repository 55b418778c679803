// The square of four 64-bit limbs by MULX with two carry chains (ADCX on
// the carry flag, ADOX on the overflow flag), for processors with BMI2 and
// ADX: the six cross products a[i] a[j] (i < j) once, then one pass that
// doubles them and adds the four diagonal squares, storing each limb as it
// is finished. The unrolled columns it replaces spend most of their time
// moving 128-bit column sums between registers and the stack.
//
// One fixed instruction sequence: no branch and no address depends on the
// values. Only for x86-64; the caller checks AdxRowsUsable().
#pragma once

#include "cryptolib/bignum/limb_ops.h"

namespace cryptolib::limbs {

#if defined(__x86_64__)
// r[0 ... 7] = a[0 ... 3]^2; r must not overlap a (a is read after the
// first limbs of r are stored).
inline void Sqr4Adx(u64* r, const u64* a) {
  u64 t1, t2, t3, t4, t5, t6, lo, hi, zero;
  __asm__ volatile(
      // Row a0: a0 a1 at limb 1, a0 a2 at 2, a0 a3 at 3, their high halves
      // added on the carry chain; a1 a3 at limb 4 joins that chain too.
      "movq (%[a]), %%rdx\n\t"
      "mulxq 8(%[a]), %[t1], %[t2]\n\t"
      "mulxq 16(%[a]), %[lo], %[t3]\n\t"
      "xorl %k[zero], %k[zero]\n\t"  // clears CF and OF too
      "adcxq %[lo], %[t2]\n\t"
      "mulxq 24(%[a]), %[lo], %[t4]\n\t"
      "adcxq %[lo], %[t3]\n\t"
      "movq 8(%[a]), %%rdx\n\t"
      "mulxq 24(%[a]), %[lo], %[t5]\n\t"
      "adcxq %[lo], %[t4]\n\t"
      "adcxq %[zero], %[t5]\n\t"
      // a1 a2 at limb 3 and a2 a3 at limb 5 on the overflow chain. The
      // cross products' sum is below 2^447, so limb 6 takes the last carry.
      "mulxq 16(%[a]), %[lo], %[hi]\n\t"
      "adoxq %[lo], %[t3]\n\t"
      "adoxq %[hi], %[t4]\n\t"
      "movq 16(%[a]), %%rdx\n\t"
      "mulxq 24(%[a]), %[lo], %[t6]\n\t"
      "adoxq %[lo], %[t5]\n\t"
      "adoxq %[zero], %[t6]\n\t"
      // Doubling on the carry chain, the squares a[i]^2 at limb 2i on the
      // overflow chain; limb 7 takes both chains' last carries.
      "movq (%[a]), %%rdx\n\t"
      "mulxq %%rdx, %[lo], %[hi]\n\t"
      "xorl %k[zero], %k[zero]\n\t"
      "movq %[lo], (%[r])\n\t"
      "adcxq %[t1], %[t1]\n\t"
      "adoxq %[hi], %[t1]\n\t"
      "movq %[t1], 8(%[r])\n\t"
      "movq 8(%[a]), %%rdx\n\t"
      "mulxq %%rdx, %[lo], %[hi]\n\t"
      "adcxq %[t2], %[t2]\n\t"
      "adoxq %[lo], %[t2]\n\t"
      "movq %[t2], 16(%[r])\n\t"
      "adcxq %[t3], %[t3]\n\t"
      "adoxq %[hi], %[t3]\n\t"
      "movq %[t3], 24(%[r])\n\t"
      "movq 16(%[a]), %%rdx\n\t"
      "mulxq %%rdx, %[lo], %[hi]\n\t"
      "adcxq %[t4], %[t4]\n\t"
      "adoxq %[lo], %[t4]\n\t"
      "movq %[t4], 32(%[r])\n\t"
      "adcxq %[t5], %[t5]\n\t"
      "adoxq %[hi], %[t5]\n\t"
      "movq %[t5], 40(%[r])\n\t"
      "movq 24(%[a]), %%rdx\n\t"
      "mulxq %%rdx, %[lo], %[hi]\n\t"
      "adcxq %[t6], %[t6]\n\t"
      "adoxq %[lo], %[t6]\n\t"
      "movq %[t6], 48(%[r])\n\t"
      "adcxq %[zero], %[hi]\n\t"
      "adoxq %[zero], %[hi]\n\t"
      "movq %[hi], 56(%[r])\n\t"
      : [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [t4] "=&r"(t4), [t5] "=&r"(t5), [t6] "=&r"(t6),
        [lo] "=&r"(lo), [hi] "=&r"(hi), [zero] "=&r"(zero)
      : [r] "r"(r), [a] "r"(a)
      : "rdx", "cc", "memory");
}
#endif

}  // namespace cryptolib::limbs
