// The reduction of a product of two residues (or of a residue and a word),
// shared by the rings and the prime fields: the reducer's ReduceProduct where
// it has one (Barrett: one step on the words a product can fill), its Reduce
// otherwise (the folding reducers are written for products already).
#pragma once

namespace cryptolib {

template <class R, class T>
void ReduceProductWith(const R& reducer, const T& x, T& r) {
  if constexpr (requires { reducer.ReduceProduct(x, r); }) {
    reducer.ReduceProduct(x, r);
  } else {
    reducer.R::Reduce(x, r);
  }
}

}  // namespace cryptolib
