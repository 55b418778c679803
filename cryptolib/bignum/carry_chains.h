// Additions and subtractions over limb arrays whose lengths are known when
// compiled, each one carry chain: the linear work of a Karatsuba split.
//
// On x86-64 every chain is one run of ADC (SBB) in inline assembly, four
// limbs a turn of a loop counted down by DEC, which leaves the carry flag
// alone. The _addcarry_u64 intrinsic under GCC 12 kept the carry in a byte
// register between limbs (three instructions a limb) and, inlined into a
// 16384-bit product, dropped the stores of a chain whose carry out went
// unused: a carry into the product's upper quarter was lost.
//
// Constant time: no branch and no address depends on the values.
#pragma once

#include "cryptolib/bignum/limb_ops.h"

namespace cryptolib::limbs {

// a ^= mask over n limbs (a loop the compiler vectorises).
template <int n>
inline void XorMask(u64* a, u64 mask) {
  for (int i = 0; i < n; ++i) a[i] ^= mask;
}

#if defined(__x86_64__)

// r = a + b + carry over n limbs, b of nb <= n limbs (zero above), carry 0
// or 1; answers the carry out. r may be a or b.
template <int n, int nb = n>
inline u64 AddChain(u64* r, const u64* a, const u64* b, u64 carry) {
  static_assert(1 <= nb && nb <= n, "the shorter operand comes second");
  u64 t, turns = nb / 4;
  __asm__ volatile(
      "addq $-1, %[c]\n\t"  // the carry flag = carry
      ".rept %c[single]\n\t"
      "movq (%[a]), %[t]\n\t"
      "adcq (%[b]), %[t]\n\t"
      "movq %[t], (%[r])\n\t"
      "leaq 8(%[a]), %[a]\n\t"
      "leaq 8(%[b]), %[b]\n\t"
      "leaq 8(%[r]), %[r]\n\t"
      ".endr\n\t"
      "jrcxz 2f\n\t"
      "1:\n\t"
      ".set vy_chain, 0\n\t"
      ".rept 4\n\t"
      "movq vy_chain*8(%[a]), %[t]\n\t"
      "adcq vy_chain*8(%[b]), %[t]\n\t"
      "movq %[t], vy_chain*8(%[r])\n\t"
      ".set vy_chain, vy_chain+1\n\t"
      ".endr\n\t"
      "leaq 32(%[a]), %[a]\n\t"
      "leaq 32(%[b]), %[b]\n\t"
      "leaq 32(%[r]), %[r]\n\t"
      "decq %%rcx\n\t"
      "jnz 1b\n\t"
      "2:\n\t"
      // The limbs above b: a's limbs and the carry.
      ".rept %c[above]\n\t"
      "movq (%[a]), %[t]\n\t"
      "adcq $0, %[t]\n\t"
      "movq %[t], (%[r])\n\t"
      "leaq 8(%[a]), %[a]\n\t"
      "leaq 8(%[r]), %[r]\n\t"
      ".endr\n\t"
      "movl $0, %k[c]\n\t"
      "adcq $0, %[c]\n\t"
      : [c] "+r"(carry), [t] "=&r"(t), [a] "+r"(a), [b] "+r"(b), [r] "+r"(r), "+c"(turns)
      : [single] "i"(nb % 4), [above] "i"(n - nb)
      : "cc", "memory");
  return carry;
}

// r = a - b over n limbs, b of nb <= n limbs (zero above); answers the
// borrow out (0 or 1). r may be a or b.
template <int n, int nb = n>
inline u64 SubChain(u64* r, const u64* a, const u64* b) {
  static_assert(1 <= nb && nb <= n, "the shorter operand comes second");
  u64 t, borrow, turns = nb / 4;
  __asm__ volatile(
      "clc\n\t"
      ".rept %c[single]\n\t"
      "movq (%[a]), %[t]\n\t"
      "sbbq (%[b]), %[t]\n\t"
      "movq %[t], (%[r])\n\t"
      "leaq 8(%[a]), %[a]\n\t"
      "leaq 8(%[b]), %[b]\n\t"
      "leaq 8(%[r]), %[r]\n\t"
      ".endr\n\t"
      "jrcxz 2f\n\t"
      "1:\n\t"
      ".set vy_chain, 0\n\t"
      ".rept 4\n\t"
      "movq vy_chain*8(%[a]), %[t]\n\t"
      "sbbq vy_chain*8(%[b]), %[t]\n\t"
      "movq %[t], vy_chain*8(%[r])\n\t"
      ".set vy_chain, vy_chain+1\n\t"
      ".endr\n\t"
      "leaq 32(%[a]), %[a]\n\t"
      "leaq 32(%[b]), %[b]\n\t"
      "leaq 32(%[r]), %[r]\n\t"
      "decq %%rcx\n\t"
      "jnz 1b\n\t"
      "2:\n\t"
      ".rept %c[above]\n\t"
      "movq (%[a]), %[t]\n\t"
      "sbbq $0, %[t]\n\t"
      "movq %[t], (%[r])\n\t"
      "leaq 8(%[a]), %[a]\n\t"
      "leaq 8(%[r]), %[r]\n\t"
      ".endr\n\t"
      "movl $0, %k[borrow]\n\t"
      "adcq $0, %[borrow]\n\t"
      : [borrow] "=&r"(borrow), [t] "=&r"(t), [a] "+r"(a), [b] "+r"(b), [r] "+r"(r), "+c"(turns)
      : [single] "i"(nb % 4), [above] "i"(n - nb)
      : "cc", "memory");
  return borrow;
}

// a += carry (any value) from limb 0 through limb n - 1; answers what
// leaves the top.
template <int n>
inline u64 AddCarryChain(u64* a, u64 carry) {
  static_assert(n >= 1, "a chain has a limb");
  __asm__ volatile(
      "addq %[c], (%[a])\n\t"
      ".set vy_chain, 1\n\t"
      ".rept %c[rest]\n\t"
      "adcq $0, vy_chain*8(%[a])\n\t"
      ".set vy_chain, vy_chain+1\n\t"
      ".endr\n\t"
      "movl $0, %k[c]\n\t"
      "adcq $0, %[c]\n\t"
      : [c] "+r"(carry)
      : [a] "r"(a), [rest] "i"(n - 1)
      : "cc", "memory");
  return carry;
}

#else

template <int n, int nb = n>
inline u64 AddChain(u64* r, const u64* a, const u64* b, u64 carry) {
  static_assert(1 <= nb && nb <= n, "the shorter operand comes second");
  for (int i = 0; i < n; ++i) {
    const u128 s = static_cast<u128>(a[i]) + (i < nb ? b[i] : 0) + carry;
    r[i] = static_cast<u64>(s);
    carry = static_cast<u64>(s >> 64);
  }
  return carry;
}

template <int n, int nb = n>
inline u64 SubChain(u64* r, const u64* a, const u64* b) {
  static_assert(1 <= nb && nb <= n, "the shorter operand comes second");
  u64 borrow = 0;
  for (int i = 0; i < n; ++i) {
    const u128 d = static_cast<u128>(a[i]) - (i < nb ? b[i] : 0) - borrow;
    r[i] = static_cast<u64>(d);
    borrow = static_cast<u64>(d >> 64) & 1u;
  }
  return borrow;
}

template <int n>
inline u64 AddCarryChain(u64* a, u64 carry) {
  return AddCarry(a, carry, n);
}

#endif

// d = |a - b| over n limbs, b of nb <= n limbs (zero above); answers all
// ones when a < b. The difference, then its two's complement under the
// mask: (d xor mask) + borrow.
template <int n, int nb>
inline u64 AbsDiffChain(u64* d, const u64* a, const u64* b) {
  const u64 borrow = SubChain<n, nb>(d, a, b);
  const u64 mask = 0 - borrow;
  XorMask<n>(d, mask);
  AddCarryChain<n>(d, borrow);
  return mask;
}

}  // namespace cryptolib::limbs
