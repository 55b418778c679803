// What the prime-curve fields share over their L limbs: the element, its
// zero test, comparison and masked selection, the range check of a residue
// given as words, and the multiply-accumulate step of their products. Elements are fully reduced in every field, so
// these work on the limbs as they are.
#pragma once

#include <cstdint>

#include "cryptolib/ec/pcurve/limbs.h"

namespace cryptolib::pcurve {

template <int L>
struct TLimbFieldBase {
  struct Element {
    Limb v[L];
  };

  static Element Zero() { return Element{}; }

  [[gnu::always_inline]] static inline Limb ZeroMask(const Element& a) { return ZeroLimbsMask<L>(a.v); }
  [[gnu::always_inline]] static inline bool IsZero(const Element& a) { return ZeroMask(a) != 0; }
  static bool Equal(const Element& a, const Element& b) {
    Limb acc = 0;
    VY_LIMB_LOOP
    for (int i = 0; i < L; ++i) acc |= a.v[i] ^ b.v[i];
    return acc == 0;
  }
  // r = mask ? a : r.
  [[gnu::always_inline]] static inline void Select(Limb mask, const Element& a, Element& r) {
    SelectLimbs<L>(mask, a.v, r.v, r.v);
  }

 protected:
  // (spill : acc) += x*y: the step of the product-scanning columns.
  [[gnu::always_inline]] static inline void MultiplyAccumulate(Limb x, Limb y, WideLimb& acc, Limb& spill) {
    const WideLimb product = WideLimb(x) * y;
    acc += product;
    spill += acc < product;
  }

  // True when the 2L words are a residue below p.
  static bool WordsBelow(const uint32_t* w, const LimbArray<L>& p) {
    Limb v[L], d[L];
    LimbsFromWords<L>(w, v);
    return SubLimbs<L>(v, p.data(), d) != 0;
  }
};

}  // namespace cryptolib::pcurve
