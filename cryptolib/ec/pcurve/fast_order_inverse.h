// Arithmetic modulo the group order n of the named prime curves with a fast
// path, for the signatures: the nonce's inverse, the reduction of a number
// (a hash value, a point's x, a key) and the signing equations, all in a
// Montgomery field on n's limbs. Every step depends on n alone, never on
// the secret operands (the inverse by the field's constant-time inversion).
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
  // r (Words() words) = a mod n for a of `words` words, at most Words() + 1
  // (any value). r may be a.
  virtual void Reduce(const uint32_t* a, int words, uint32_t* r) const = 0;
  // The signatures' s (Words() words) from e and r below n, the key d of
  // `dWords` words (at most Words() + 1, any value: taken mod n) and the
  // nonce k below n. ECDSA: s = k^-1 (e + r d) mod n; EC-GDSA: s = (k r -
  // e) d mod n.
  virtual void EcdsaS(const uint32_t* e, const uint32_t* r, const uint32_t* d, int dWords, const uint32_t* k,
                      uint32_t* s) const = 0;
  virtual void EcgdsaS(const uint32_t* e, const uint32_t* r, const uint32_t* d, int dWords, const uint32_t* k,
                       uint32_t* s) const = 0;
  // A signature check's multipliers u1 = e a^-1 and u2 = b a^-1 mod n
  // (Words() words each) for public e, a and b below n (ECDSA: a = s and
  // b = r; EC-GDSA: a = r and b = s); a = 0 gives 0 for both.
  virtual void VerifierMultipliers(const uint32_t* e, const uint32_t* a, const uint32_t* b, uint32_t* u1,
                                   uint32_t* u2) const = 0;
};

// The arithmetic modulo the order whose `words` words are n, or null when n
// is none of the named curves' orders.
const IFastOrderInverse* FindFastOrderInverse(const uint32_t* n, int words);

}  // namespace cryptolib::pcurve
