// Binary long division on Width-word registers: shift and subtract, the shifted
// divisor realigned to the top bit of the running remainder after each step.
// Work is of the order of (set quotient bits) x Width; it runs only while keys
// and rings are set up, and for the Jacobi symbol.
#pragma once

#include <cstdint>

#include "cryptolib/bignum/word_kernels.h"

namespace cryptolib {

// On entry rem holds the dividend, on return the remainder. quot, when not
// null, receives the quotient (all Width words). A zero divisor yields
// remainder and quotient zero at once: there is nothing to divide by.
template <int Width>
void LongDivide(uint32_t* rem, const uint32_t* divisor, uint32_t* quot) {
  using K = TWordKernels<Width>;
  if (quot != nullptr) K::Clear(quot);
  const int32_t divisorTop = K::TopBit(divisor);
  if (divisorTop < 0) {
    K::Clear(rem);
    return;
  }
  // Invariant: shifted = divisor * 2^power, rem < 2 * shifted.
  alignas(16) uint32_t shifted[Width];
  int32_t gap = K::TopBit(rem) - divisorTop;
  int32_t power = 0;
  if (gap > 0) {
    K::ShiftLeft(shifted, static_cast<uint32_t>(gap), divisor);
    power = gap;
  } else {
    K::Copy(shifted, divisor);
  }
  for (;;) {
    if (K::Compare(rem, divisor) < 0) return;
    if (gap < 0) {
      K::ShiftRight(shifted, static_cast<uint32_t>(-gap), shifted);
      power += gap;
    }
    if (K::Compare(rem, shifted) < 0) {
      K::ShiftRight1(shifted, shifted);
      --power;
    }
    K::SubAssign(rem, shifted);
    if (quot != nullptr) {
      // Quotient bits are set in falling order, so this never carries, but
      // carrying keeps the sum right whatever the order.
      uint64_t carry = uint64_t{1} << (power % 32);
      for (int i = power / 32; i < Width && carry != 0; ++i) {
        carry += quot[i];
        quot[i] = static_cast<uint32_t>(carry);
        carry >>= 32;
      }
    }
    gap = K::TopBit(rem) - (divisorTop + power);
  }
}

}  // namespace cryptolib
