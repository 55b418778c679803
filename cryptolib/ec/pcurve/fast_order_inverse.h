// Inversion modulo the group order n of the named prime curves with a fast
// path, for the signatures' nonces: k^-1 = k^(n-2) in a Montgomery field on
// n's limbs, by 4-bit windows over the exponent. The exponent is public, so
// its windows pick the table entries directly: the steps depend on n alone,
// never on k.
#pragma once

#include <cstdint>

namespace cryptolib::pcurve {

class IFastOrderInverse {
 public:
  virtual ~IFastOrderInverse() = default;

  // The words of n (8 for the 256-bit orders, 12 for 384, 18 for 521).
  virtual int Words() const = 0;
  // r = k^-1 mod n for k of Words() words (any value; 0 and multiples of n
  // give 0). r may be k.
  virtual void Invert(const uint32_t* k, uint32_t* r) const = 0;
};

// The inversion modulo the order whose `words` words are n, or null when n
// is none of the named curves' orders.
const IFastOrderInverse* FindFastOrderInverse(const uint32_t* n, int words);

}  // namespace cryptolib::pcurve
