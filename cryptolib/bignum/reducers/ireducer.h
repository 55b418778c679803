// The folder bignum/reducers: the modular reducers of the fixed-size numbers
// (IReducer; TBarrettReducer, TMersenneReducer, TGMersenneReducer, the NIST and
// pseudo-Mersenne folds), chosen by the shape of the modulus. Relies on bignum
// and common.
//
// The reducer interface: turns a double-length value into its residue.
#pragma once

namespace cryptolib {

// N is the bit size, T the number type (its objects hold a double-length value).
// Slot order matters: Reduce first, then the destructor.
template <int N, class T>
class IReducer {
 public:
  // r = x mod m for a double-length x; x and r may be the same object.
  virtual void Reduce(const T& x, T& r) const = 0;
  virtual ~IReducer() = default;
};

}  // namespace cryptolib
