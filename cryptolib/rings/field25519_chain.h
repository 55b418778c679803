// The addition chain of 2^255 - 19 shared by its limb fields: the head
// a^(2^250 - 1) with a^11, then the inverse and the (p - 5) / 8 power. Sqr,
// Mul and SqrTimes are found in the field's own namespace through its Fe.
#pragma once

namespace cryptolib {
namespace f25519_chain {

// a^(2^250 - 1) and a^11, the common head of inversion and square root.
template <class Fe>
inline void PowHead(const Fe& a, Fe& t250, Fe& a11) {
  const Fe a2 = Sqr(a);
  const Fe a9 = Mul(SqrTimes(a2, 2), a);
  a11 = Mul(a9, a2);
  const Fe t5 = Mul(Sqr(a11), a9);              // 2^5 - 1
  const Fe t10 = Mul(SqrTimes(t5, 5), t5);      // 2^10 - 1
  const Fe t20 = Mul(SqrTimes(t10, 10), t10);   // 2^20 - 1
  const Fe t40 = Mul(SqrTimes(t20, 20), t20);   // 2^40 - 1
  const Fe t50 = Mul(SqrTimes(t40, 10), t10);   // 2^50 - 1
  const Fe t100 = Mul(SqrTimes(t50, 50), t50);  // 2^100 - 1
  const Fe t200 = Mul(SqrTimes(t100, 100), t100);
  t250 = Mul(SqrTimes(t200, 50), t50);
}

// a^(p - 2) = a^(2^255 - 21): 1 / a, and 0 for a = 0.
template <class Fe>
inline Fe Invert(const Fe& a) {
  Fe t250, a11;
  PowHead(a, t250, a11);
  return Mul(SqrTimes(t250, 5), a11);
}

// a^((p - 5) / 8) = a^(2^252 - 3).
template <class Fe>
inline Fe PowP58(const Fe& a) {
  Fe t250, a11;
  PowHead(a, t250, a11);
  return Mul(SqrTimes(t250, 2), a);
}

}  // namespace f25519_chain
}  // namespace cryptolib
