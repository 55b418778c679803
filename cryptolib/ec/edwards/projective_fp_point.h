// Projective points (X : Y : Z), standing for (X/Z, Y/Z), of the Edwards and
// Montgomery curves over GF(p). The families differ only in their neutral
// element, which SetInfinity and IsInfinity alone know:
//
//   kEdwardsX    (1, 0), in any scaling (l : 0 : l)   x^2 + a y^2 = 1 + d x^2 y^2
//   kEdwardsY    (0, 1), in any scaling (0 : l : l)   a x^2 + y^2 = 1 + d x^2 y^2
//   kAtInfinity  any (X : Y : 0), set as (0 : 1 : 0)  v^2 = u^3 + A u^2 + u
//
// A point is a plain value: it knows no curve. Interface is the family's
// projective point interface, Affine its affine point class.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/ec/edwards/curve_point_interfaces.h"

namespace cryptolib {

template <int N, class T, class Interface, ENeutralPoint kNeutral, class Affine>
class TProjectiveFpPoint final : public Interface {
 public:
  static constexpr int kCoordinateWords = T::kWords;

  T X;
  T Y;
  T Z;

  TProjectiveFpPoint() { SetInfinity(); }
  // (x : y : 1). The Montgomery point at infinity has no affine coordinates:
  // it becomes (0 : 1 : 0). The Edwards neutral element is a point like any
  // other, so the Edwards copy takes the same steps for every point.
  explicit TProjectiveFpPoint(const Affine& p) {
    if constexpr (kNeutral == ENeutralPoint::kAtInfinity) {
      if (p.IsInfinity()) {
        SetInfinity();
        return;
      }
    }
    std::memcpy(X.w, p.x.w, sizeof(uint32_t) * kCoordinateWords);
    std::memcpy(Y.w, p.y.w, sizeof(uint32_t) * kCoordinateWords);
    std::memset(Z.w, 0, sizeof(uint32_t) * kCoordinateWords);
    Z.w[0] = 1;
  }
  TProjectiveFpPoint(const TProjectiveFpPoint& other) : Interface() { *this = other; }
  TProjectiveFpPoint& operator=(const TProjectiveFpPoint& other) {
    if (this != &other) {
      std::memcpy(X.w, other.X.w, sizeof(uint32_t) * kCoordinateWords);
      std::memcpy(Y.w, other.Y.w, sizeof(uint32_t) * kCoordinateWords);
      std::memcpy(Z.w, other.Z.w, sizeof(uint32_t) * kCoordinateWords);
    }
    return *this;
  }

  TProjectiveFpPoint& SetInfinity() override {
    std::memset(X.w, 0, sizeof(uint32_t) * kCoordinateWords);
    std::memset(Y.w, 0, sizeof(uint32_t) * kCoordinateWords);
    std::memset(Z.w, 0, sizeof(uint32_t) * kCoordinateWords);
    if constexpr (kNeutral == ENeutralPoint::kEdwardsX) X.w[0] = 1;
    if constexpr (kNeutral != ENeutralPoint::kEdwardsX) Y.w[0] = 1;
    if constexpr (kNeutral != ENeutralPoint::kAtInfinity) Z.w[0] = 1;
    return *this;
  }
  // The Edwards neutral element in any scaling: the zero coordinate zero and
  // the other one equal to a non-zero Z.
  bool IsInfinity() const override {
    if constexpr (kNeutral == ENeutralPoint::kAtInfinity) return ed_detail::IsZero<kCoordinateWords>(Z.w);
    const T& zero = kNeutral == ENeutralPoint::kEdwardsX ? Y : X;
    const T& same = kNeutral == ENeutralPoint::kEdwardsX ? X : Y;
    return ed_detail::IsZero<kCoordinateWords>(zero.w) && ed_detail::Equal<kCoordinateWords>(same.w, Z.w) &&
           !ed_detail::IsZero<kCoordinateWords>(Z.w);
  }
  // For points that carry secret multiples.
  void Wipe() {
    SecureWipe(X.w, sizeof X.w);
    SecureWipe(Y.w, sizeof Y.w);
    SecureWipe(Z.w, sizeof Z.w);
  }
};

}  // namespace cryptolib
