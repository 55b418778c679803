// The two conversions the DSTU 4145 signer and verifier share: the hash
// value to a field element h, and the field element y = h * x(R) to the
// integer r.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/f2m/big_poly.h"

namespace cryptolib::dstu4145_math {

// h = the first min(length, L) bytes of the hash read least significant
// first, cut to its m low bits; 1 when that is 0.
template <int m>
void HashElement(const uint8_t* hash, uint32_t length, TBigPoly<m>& h) {
  constexpr uint32_t L = (m + 7) / 8;
  std::memset(h.w, 0, sizeof h.w);
  const uint32_t take = length < L ? length : L;
  for (uint32_t i = 0; i < take; ++i) h.w[i / 4] |= static_cast<uint32_t>(hash[i]) << (8 * (i % 4));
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
