// The arithmetic that key loading and key generation share: λ = lcm(p - 1,
// q - 1) and the test a·e ≡ 1 (mod m).
#pragma once

#include <cstdint>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/rsa/rsa_numbers.h"

namespace cryptolib {

// lambda (N = 2H bits) = (p - 1)(q - 1) / gcd(p - 1, q - 1) from H-bit
// values; zero when either is zero.
template <int H>
void ComputeLambda(const TBigReg<H>& pMinus1, const TBigReg<H>& qMinus1, TBigReg<2 * H>& lambda) {
  TBigReg<H> g;
  TBigReg<H> product;
  TBigReg<H> quotient;
  ClearReg(g);
  ClearReg(product);
  ClearReg(quotient);
  TBigNum<H>::Gcd(g, pMinus1, qMinus1);
  TLargeNum<H>::Mul(product, pMinus1, qMinus1);
  TBigNum<H>::DivDouble(product, g, quotient);
  ClearReg(lambda);
  std::memcpy(lambda.w, quotient.w, sizeof(uint32_t) * (2 * H / 32));
  SecureWipe(&g, sizeof g);
  SecureWipe(&product, sizeof product);
  SecureWipe(&quotient, sizeof quotient);
}

// True when a·e mod m = 1 for an M-bit a and a nonzero M-bit m.
template <int M>
bool MulWordModIsOne(const TBigReg<M>& a, uint32_t e, const TBigReg<M>& m) {
  if (TBigNum<M>::Words::IsZero(m)) return false;
  TBigReg<M> product;
  TBigReg<M> rest;
  ClearReg(product);
  ClearReg(rest);
  TLargeNum<M>::MulWord(product, a, e);
  TBigNum<M>::ModDouble(product, m, rest);
  bool one = rest.w[0] == 1;
  for (int i = 1; i < TBigNum<M>::kWords; ++i) one = one && rest.w[i] == 0;
  SecureWipe(&product, sizeof product);
  SecureWipe(&rest, sizeof rest);
  return one;
}

// x - 1 for a nonzero x, over the value words and the spare one.
template <int M>
void MinusOne(const TBigReg<M>& x, TBigReg<M>& r) {
  ClearReg(r);
  std::memcpy(r.w, x.w, sizeof(uint32_t) * TBigNum<M>::kWords);
  TBigNum<M>::SubWordAssign(r, 1);
}

}  // namespace cryptolib
