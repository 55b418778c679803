// The two conversions the DSTU 4145 signer and verifier share: the hash
// value to a field element h, and the field element y = h * x(R) to the
// integer r.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/dstu4145/dstu4145_domain.h"
#include "cryptolib/f2m/big_poly.h"

namespace cryptolib::dstu4145_math {

// h = the first min(length, L) bytes of the hash read least significant
// first, cut to its m low bits; 1 when that is 0.
template <int m>
void HashElement(const uint8_t* hash, uint32_t length, TBigPoly<m>& h) {
  constexpr uint32_t L = (m + 7) / 8;
  std::memset(h.w, 0, sizeof h.w);
  const uint32_t take = length < L ? length : L;
  LoadLittleEndian(h.w, TBigPoly<m>::kWords, hash, take);
  TBigPoly<m>::Words::ClearBitsAbove(h.w, m - 1);
  if (TBigPoly<m>::Words::IsZero(h.w)) h.w[0] = 1;
}

// r = y as an integer, keeping its orderBits - 1 low bits (orderBits the bit
// length of n), so that r < n.
template <int m>
void ElementToR(const TBigPoly<m>& y, int32_t orderBits, TBigNum<m>& r) {
  std::memset(r.w, 0, sizeof r.w);
  constexpr int words = TBigNum<m>::kValueWords;
  std::memcpy(r.w, y.w, sizeof(uint32_t) * words);
  TBigNum<m>::ClearBitsAbove(r.w, static_cast<uint32_t>(orderBits - 2));
}

}  // namespace cryptolib::dstu4145_math
