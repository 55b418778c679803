// Inversion in GF(2^m) whose steps do not depend on the element: a^-1 =
// a^(2^m - 2) by the Itoh-Tsujii chain, m - 1 squarings and about 2 log2(m)
// multiplications in an order fixed by m alone. Zero gives zero.
#pragma once

#include "cryptolib/rings/ifield.h"

namespace cryptolib {

template <int m, class E>
void InverseConstantTime(const IField<m, E>& field, const E& a, E& r) {
  // beta = a^(2^k - 1), k growing along the bits of m - 1 from the top.
  constexpr int kExponent = m - 1;
  E beta = a, t;
  int k = 1;
  for (int bit = 30 - __builtin_clz(static_cast<unsigned>(kExponent)); bit >= 0; --bit) {
    t = beta;
    for (int i = 0; i < k; ++i) field.Sqr(t, t);
    field.Mul(beta, t, beta);  // a^(2^(2k) - 1)
    k *= 2;
    if ((kExponent >> bit) & 1) {
      field.Sqr(beta, beta);
      field.Mul(beta, a, beta);  // a^(2^(k+1) - 1)
      k += 1;
    }
  }
  field.Sqr(beta, r);  // a^(2^m - 2)
}

}  // namespace cryptolib
