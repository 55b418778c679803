// The queries every Edwards and Montgomery parameter object over GF(p)
// answers alike: the two fields, the base point, its order and cofactor, and
// the group of the base point. Each family's parameter interface derives
// from this one and adds its own queries under its own names (the bit size,
// the precompute byte, the curve equation, the coefficients, the prime and
// the new random base point).
#pragma once

#include <cstdint>

#include "cryptolib/ec/iadditive_group.h"
#include "cryptolib/rings/ifield.h"

namespace cryptolib {

// CurveEquation is the family's curve-equation interface, which names the
// family's affine points.
template <int N, class T, class CurveEquation>
class ICurveSystemParamsSlots {
 public:
  using Curve = CurveEquation;
  using Affine = typename Curve::Affine;
  using Group = IAdditiveGroup<N, Affine>;
  using Field = IField<N, T>;

  virtual ~ICurveSystemParamsSlots() = default;

  virtual const Field* GetField() const = 0;
  // The integers modulo the order of the base point.
  virtual const Field* GetOrderField() const = 0;
  // The base point itself; a family whose base point another thread may
  // change offers a copy taken under the lock as well.
  virtual const Affine* GetBasePoint() const = 0;
  virtual uint32_t GetCofactor() const = 0;
  virtual const T* GetOrder() const = 0;
  virtual Group* GetGroup() const = 0;
  // True when the fields, the curve equation and the group exist.
  virtual bool IsUsable() const = 0;
};

}  // namespace cryptolib
