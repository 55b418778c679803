// Division of a double-length number (2W - 1 words) by a W-word number.
#pragma once

#include <cstdint>

#include "cryptolib/bignum/long_division.h"
#include "cryptolib/bignum/word_kernels.h"

namespace cryptolib {

template <int W>
struct TDivisionKernels {
  static constexpr int D = 2 * W - 1;

  // q (D words) = floor(x / m); a zero m gives q = 0. q may be x.
  static void DivDouble(const uint32_t* x, const uint32_t* m, uint32_t* q);
  // r (W words) = x mod m; a zero m gives r = 0. r may be x.
  static void ModDouble(const uint32_t* x, const uint32_t* m, uint32_t* r);

 private:
  static void Divide(const uint32_t* x, const uint32_t* m, uint32_t* rem, uint32_t* quot) {
    alignas(16) uint32_t divisor[D];
    TWordKernels<D>::Copy(rem, x);
    TWordKernels<D>::Clear(divisor);
    TWordKernels<W>::Copy(divisor, m);
    LongDivide<D>(rem, divisor, quot);
  }
};

template <int W>
void TDivisionKernels<W>::DivDouble(const uint32_t* x, const uint32_t* m, uint32_t* q) {
  alignas(16) uint32_t rem[D];
  alignas(16) uint32_t quot[D];
  Divide(x, m, rem, quot);
  TWordKernels<D>::Copy(q, quot);
}

template <int W>
void TDivisionKernels<W>::ModDouble(const uint32_t* x, const uint32_t* m, uint32_t* r) {
  alignas(16) uint32_t rem[D];
  Divide(x, m, rem, nullptr);
  TWordKernels<W>::Copy(r, rem);
}

}  // namespace cryptolib
