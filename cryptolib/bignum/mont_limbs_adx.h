// Plain products and squares on L 64-bit limbs by rows of MULX with two
// carry chains (ADCX on the carry flag, ADOX on the overflow flag), for
// processors with BMI2 and ADX, and the Montgomery square built on them:
// r = a^2 R^-1 mod m, R = 2^(64L), a < m, m odd.
//
// Row i adds a b[i] into the accumulator at limb i. Each row is one fixed
// instruction sequence (the assembler unrolls it over the L limbs): no
// branch and no address depends on the values.
//
// The square forms each cross product a[i] a[j] (i < j) once, in rows of
// falling length (at multiples of eight limbs in the groups of eight rows
// of mont_reduce_adx.h), doubles them and adds the diagonal
// squares in one pass;
// the Montgomery square then reduces by the register-resident rows of
// mont_reduce_adx.h: 1.5 L^2 multiplications against the product's 2 L^2.
// Its row lengths depend on L alone.
//
// Only for x86-64; the caller checks CpuHas(kBmi2) and CpuHas(kAdx).
#pragma once

#include "cryptolib/bignum/limb_ops.h"
#include "cryptolib/bignum/mont_reduce_adx.h"
#include "cryptolib/common/cpu_features.h"

namespace cryptolib::limbs {

// Up to this many limbs the square's cross-product rows are unrolled at
// their exact lengths (at 32 limbs about 10 KB of code).
inline constexpr int kSquareRowsExactLimbs = 32;

// The sizes whose square rows are unrolled at their exact lengths.
template <int L>
inline constexpr bool kSquareRowsExact = L <= kSquareRowsExactLimbs;

// At multiples of eight limbs the cross products are formed instead in
// groups of eight rows with the accumulator's eight live limbs in registers
// (TMontReduceAdx::CrossProducts): rows in memory load and store every limb
// they pass. The plain square takes 1395 ns instead of 1690 at 64 limbs,
// 835 instead of 955 at 48, 124 instead of 132 at 16 and as long at 24 and
// 32, in a few hundred bytes of code where the exact rows take kilobytes.
// The other sizes above the exact rows take a loop four limbs a turn.
template <int L>
inline constexpr bool kSquareRowsWindowed = L % 8 == 0 && L >= 16;

#if defined(__x86_64__)
inline constexpr bool kAdxRowsBuilt = true;

// Limbs vy_limb and vy_limb + 1 of a row t += x y (y in rdx): each takes the
// low half of its product on the overflow chain and the high half of the
// limb before on the carry chain; the high halves alternate between hiEven
// and hiOdd, so none is copied.
#define VY_ADX_LIMB_PAIR                          \
  "mulxq vy_limb*8(%[x]), %[lo], %[hiEven]\n\t"   \
  "adoxq vy_limb*8(%[t]), %[lo]\n\t"              \
  "adcxq %[hiOdd], %[lo]\n\t"                     \
  "movq %[lo], vy_limb*8(%[t])\n\t"               \
  "mulxq vy_limb*8+8(%[x]), %[lo], %[hiOdd]\n\t"  \
  "adoxq vy_limb*8+8(%[t]), %[lo]\n\t"            \
  "adcxq %[hiEven], %[lo]\n\t"                    \
  "movq %[lo], vy_limb*8+8(%[t])\n\t"             \
  ".set vy_limb, vy_limb+2\n\t"

// True when the processor runs the MULX/ADX rows; checked once.
inline bool AdxRowsUsable() {
  static const bool usable = CpuHas(CpuFeature::kBmi2) && CpuHas(CpuFeature::kAdx);
  return usable;
}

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
        VY_ADX_LIMB_PAIR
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

  // t[0 ... n] += x[0 ... n - 1] * y for n a multiple of 4, at least 4,
  // with the sum below 2^(64(n+1)). Four limbs a turn of a loop counted
  // down in rcx (lea and jrcxz leave both carry flags alone); n is public.
  static inline void AddRowBy4(u64* t, const u64* x, u64 y, u64 n) {
    u64 lo, hiEven, hiOdd;
    __asm__ volatile(
        "xorl %k[hiOdd], %k[hiOdd]\n\t"  // clears CF and OF too
        "1:\n\t"
        ".set vy_limb, 0\n\t"
        ".rept 2\n\t"
        VY_ADX_LIMB_PAIR
        ".endr\n\t"
        "leaq 32(%[x]), %[x]\n\t"
        "leaq 32(%[t]), %[t]\n\t"
        "leaq -4(%[n]), %[n]\n\t"
        "jrcxz 2f\n\t"
        "jmp 1b\n\t"
        "2:\n\t"
        // Limb n takes the last high half and both carries.
        "movl $0, %k[lo]\n\t"
        "adcxq %[hiOdd], %[lo]\n\t"
        "adoxq (%[t]), %[lo]\n\t"
        "movq %[lo], (%[t])\n\t"
        : [lo] "=&r"(lo), [hiEven] "=&r"(hiEven), [hiOdd] "=&r"(hiOdd), [t] "+r"(t), [x] "+r"(x), [n] "+c"(n)
        : "d"(y)
        : "cc", "memory");
  }

  // The square's cross-product rows i ... L - 2, row i being
  // a[i] a[i+1 ... L-1] at limb 2i + 1 with its carry at limb L + i, still
  // zero when the row writes it (the rows before end below it).
  template <int i>
  static inline void CrossRowsFrom(u64* t, const u64* a) {
    if constexpr (i + 1 < L) {
      t[L + i] = AddRowCarry<L - 1 - i>(t + 2 * i + 1, a + i + 1, a[i]);
      CrossRowsFrom<i + 1>(t, a);
    }
  }

  // t[0 ... 2L - 1] = 2 t + the squares a[i]^2 at limb 2i: doubling on the
  // carry chain, the squares on the overflow chain.
  static inline void DoubleAddSquares(u64* t, const u64* a) {
    u64 lo, hi, t0, t1;
    __asm__ volatile(
        "xorl %k[lo], %k[lo]\n\t"  // clears CF and OF
        ".set vy_limb, 0\n\t"
        ".rept %c[limbs]\n\t"
        "movq vy_limb*8(%[a]), %%rdx\n\t"
        "mulxq %%rdx, %[lo], %[hi]\n\t"
        "movq vy_limb*16(%[t]), %[t0]\n\t"
        "movq vy_limb*16+8(%[t]), %[t1]\n\t"
        "adcxq %[t0], %[t0]\n\t"
        "adcxq %[t1], %[t1]\n\t"
        "adoxq %[lo], %[t0]\n\t"
        "adoxq %[hi], %[t1]\n\t"
        "movq %[t0], vy_limb*16(%[t])\n\t"
        "movq %[t1], vy_limb*16+8(%[t])\n\t"
        ".set vy_limb, vy_limb+1\n\t"
        ".endr\n\t"
        : [lo] "=&r"(lo), [hi] "=&r"(hi), [t0] "=&r"(t0), [t1] "=&r"(t1)
        : [t] "r"(t), [a] "r"(a), [limbs] "i"(L)
        : "rdx", "cc", "memory");
  }

  // t[0 ... n - 1] += x * y for an n known when compiled; answers limb n of
  // that sum (the last high half and both carries), which the caller adds
  // at t[n] or stores there. Fully unrolled: at 16 to 32 limbs a loop and
  // padding cost the square rows more than the multiplications they save.
  template <int n>
  static inline u64 AddRowCarry(u64* t, const u64* x, u64 y) {
    static_assert(n >= 1, "a row has a limb");
    u64 lo, hiEven, hiOdd;
    if constexpr (n % 2 == 0) {
      __asm__ volatile(
          "xorl %k[hiOdd], %k[hiOdd]\n\t"  // clears CF and OF too
          ".set vy_limb, 0\n\t"
          ".rept %c[limbs] / 2\n\t"
          VY_ADX_LIMB_PAIR
          ".endr\n\t"
          "movl $0, %k[lo]\n\t"
          "movl $0, %k[hiEven]\n\t"
          "adcxq %[hiOdd], %[lo]\n\t"
          "adoxq %[hiEven], %[lo]\n\t"
          : [lo] "=&r"(lo), [hiEven] "=&r"(hiEven), [hiOdd] "=&r"(hiOdd)
          : [t] "r"(t), [x] "r"(x), "d"(y), [limbs] "i"(n)
          : "cc", "memory");
    } else {
      // The pairs, then limb n - 1 alone; its high half is in hiEven.
      __asm__ volatile(
          "xorl %k[hiOdd], %k[hiOdd]\n\t"  // clears CF and OF too
          ".set vy_limb, 0\n\t"
          ".rept %c[limbs] / 2\n\t"
          VY_ADX_LIMB_PAIR
          ".endr\n\t"
          "mulxq vy_limb*8(%[x]), %[lo], %[hiEven]\n\t"
          "adoxq vy_limb*8(%[t]), %[lo]\n\t"
          "adcxq %[hiOdd], %[lo]\n\t"
          "movq %[lo], vy_limb*8(%[t])\n\t"
          "movl $0, %k[lo]\n\t"
          "movl $0, %k[hiOdd]\n\t"
          "adcxq %[hiEven], %[lo]\n\t"
          "adoxq %[hiOdd], %[lo]\n\t"
          : [lo] "=&r"(lo), [hiEven] "=&r"(hiEven), [hiOdd] "=&r"(hiOdd)
          : [t] "r"(t), [x] "r"(x), "d"(y), [limbs] "i"(n)
          : "cc", "memory");
    }
    return lo;
  }

  // The limbs the square's accumulator needs: 2L, and room for the carry
  // limbs of the padded rows below.
  static constexpr int kSqrLimbs = 2 * L + 4;

  // t[0 ... 2L] = a b (t[2L] ends zero): the plain product by rows. t must
  // start zero.
  static void Product(u64* t, const u64* a, const u64* b) {
    for (int i = 0; i < L; ++i) AddRow(t + i, a, b[i]);
  }

  // t[0 ... 2L - 1] = a^2 (the limbs above end zero): the plain square. t
  // (kSqrLimbs) must start zero, except for the square groups
  // (kSquareRowsWindowed), which write t[0 ... 2L - 1] before reading it.
  static void Square(u64* t, const u64* a) {
    if constexpr (kSquareRowsWindowed<L>) {
      TMontReduceAdx<L>::CrossProducts(t, a);
      DoubleAddSquares(t, a);
      return;
    } else if constexpr (kSquareRowsExact<L>) {
      CrossRowsFrom<0>(t, a);
      DoubleAddSquares(t, a);
      return;
    }
    // Above that, row i forms a[i] a[i+1 ... L-1] at limb 2i + 1, its
    // length rounded up to a multiple of 4 over the zeros after a's copy;
    // the carry limbs of the longer rows are still free when they are
    // written, and zero.
    u64 padded[L + 4];
    for (int i = 0; i < L; ++i) padded[i] = a[i];
    for (int i = L; i < L + 4; ++i) padded[i] = 0;
    for (int i = 0; i + 1 < L; ++i) {
      const int length = L - 1 - i;
      AddRowBy4(t + 2 * i + 1, padded + i + 1, a[i], static_cast<u64>((length + 3) & ~3));
    }
    DoubleAddSquares(t, a);
  }

  // t[L ... 2L - 1] plus the answer times 2^(64L) = a^2 R^-1 + (0 or m),
  // below 2m: the square's rows before the last subtraction, which the
  // caller makes. t (kSqrLimbs) must start zero, as for Square.
  static u64 SqrRows(u64* t, const u64* a, const u64* m, u64 m0inv) {
    Square(t, a);
    return TMontReduceAdx<L>::Reduce(t, m, m0inv);
  }
};
#undef VY_ADX_LIMB_PAIR
#else
inline constexpr bool kAdxRowsBuilt = false;
inline bool AdxRowsUsable() { return false; }
template <int L>
struct TMontRowsAdx;
#endif

}  // namespace cryptolib::limbs
