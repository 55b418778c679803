// Montgomery products on L 64-bit limbs by rows of MULX with two carry
// chains (ADCX on the carry flag, ADOX on the overflow flag), for processors
// with BMI2 and ADX: r = a b R^-1 mod m, R = 2^(64L), a, b < m, m odd.
//
// Row i adds a b[i] into the accumulator at limb i, then q m with q chosen
// to clear limb i (q = t[i] (-m^-1) mod 2^64); after L rows the result is the
// accumulator's limbs L ... 2L, below 2m, and one masked subtraction ends it.
// Each row is one fixed instruction sequence (the assembler unrolls it over
// the L limbs): no branch and no address depends on the values.
//
// Only for x86-64; the caller checks CpuHas(kBmi2) and CpuHas(kAdx).
#pragma once

#include "cryptolib/bignum/limb_ops.h"

namespace cryptolib::limbs {

#if defined(__x86_64__)
inline constexpr bool kAdxRowsBuilt = true;

template <int L>
struct TMontRowsAdx {
  // t[0 ... L + 1] += x[0 ... L - 1] * y, with the sum below 2^(64(L+2)).
  // Limb j takes the low half of x[j] y on the overflow chain and the high
  // half of x[j-1] y on the carry chain; the high halves alternate between
  // two registers, so none is copied.
  static inline void AddRow(u64* t, const u64* x, u64 y) {
    static_assert(L % 2 == 0, "limbs are taken two at a time");
    u64 lo, hiEven, hiOdd;
    __asm__ volatile(
        "xorl %k[hiOdd], %k[hiOdd]\n\t"  // clears CF and OF too
        ".set vy_limb, 0\n\t"
        ".rept %c[limbs] / 2\n\t"
        "mulxq vy_limb*8(%[x]), %[lo], %[hiEven]\n\t"
        "adoxq vy_limb*8(%[t]), %[lo]\n\t"
        "adcxq %[hiOdd], %[lo]\n\t"
        "movq %[lo], vy_limb*8(%[t])\n\t"
        "mulxq vy_limb*8+8(%[x]), %[lo], %[hiOdd]\n\t"
        "adoxq vy_limb*8+8(%[t]), %[lo]\n\t"
        "adcxq %[hiEven], %[lo]\n\t"
        "movq %[lo], vy_limb*8+8(%[t])\n\t"
        ".set vy_limb, vy_limb+2\n\t"
        ".endr\n\t"
        // Limb L takes the last high half and both carries, limb L + 1
        // what carries out of it.
        "movl $0, %k[lo]\n\t"
        "adoxq %c[limbs]*8(%[t]), %[lo]\n\t"
        "adcxq %[hiOdd], %[lo]\n\t"
        "movq %[lo], %c[limbs]*8(%[t])\n\t"
        "movl $0, %k[lo]\n\t"
        "movl $0, %k[hiOdd]\n\t"
        "adoxq %c[limbs]*8+8(%[t]), %[lo]\n\t"
        "adcxq %[hiOdd], %[lo]\n\t"
        "movq %[lo], %c[limbs]*8+8(%[t])\n\t"
        : [lo] "=&r"(lo), [hiEven] "=&r"(hiEven), [hiOdd] "=&r"(hiOdd)
        : [t] "r"(t), [x] "r"(x), "d"(y), [limbs] "i"(L)
        : "cc", "memory");
  }

  // t[0 ... 2L] = a b R^-1 + (0 or m): the rows before the last
  // subtraction, which the caller makes (TMontLimbs::FinalSubtract on
  // t + L with the top limb t[2L]). t must start zero.
  static void Rows(u64* t, const u64* a, const u64* b, const u64* m, u64 m0inv) {
    for (int i = 0; i < L; ++i) {
      AddRow(t + i, a, b[i]);
      AddRow(t + i, m, t[i] * m0inv);
    }
  }
};
#else
inline constexpr bool kAdxRowsBuilt = false;
template <int L>
struct TMontRowsAdx;
#endif

}  // namespace cryptolib::limbs
