// The doubling, tripling and negation each curve field F derives from its
// own sum and difference (F::Add, F::Sub, F::Zero), for the fields to
// inherit: TMontField, Mersenne521Field and Unsaturated521Field.
#pragma once

namespace cryptolib::pcurve {

template <class F>
struct TSumForms {
  template <class Element>
  [[gnu::always_inline]] static inline void Double(const Element& a, Element& r) {
    F::Add(a, a, r);
  }
  template <class Element>
  [[gnu::always_inline]] static inline void Neg(const Element& a, Element& r) {
    F::Sub(F::Zero(), a, r);
  }
  // r = 3a by additions.
  template <class Element>
  [[gnu::always_inline]] static inline void Triple(const Element& a, Element& r) {
    Element t;
    F::Add(a, a, t);
    F::Add(t, a, r);
  }
};

}  // namespace cryptolib::pcurve
