// Chooses and builds the group of a curve's base point for a parameter
// object, by its precompute flag and threading mode:
//
//   precompute 0: TAdditiveGroup (mode 0) or TAdditiveGroupMx (modes 1, 4)
//   precompute 1: TAdditiveGroupPre (mode 0; the entry's stored comb table
//                 when it is that of p) or TAdditiveGroupPreMx (modes 1, 4)
//
// A group made with an entry shares the comb table of that entry's base
// point with every other group of it (shared_comb_table.h): pass an entry
// only when p is its base point, and only a static one.
//
// Any other flag or mode gives no group (null), as does a failed allocation.
// Entry is the curve-table record type (curve_table_entry.h) or any type
// with a fixedBaseTable member; entry may be null.
#pragma once

#include <cstdint>
#include <memory>

#include "cryptolib/ec/additive_group.h"
#include "cryptolib/ec/additive_group_mx.h"
#include "cryptolib/ec/additive_group_pre.h"
#include "cryptolib/ec/elliptic_curve_equation.h"

namespace cryptolib {

// The group kinds over any family's affine and projective points.
template <int N, class Affine, class Projective, class Curve, class Entry>
IAdditiveGroup<N, Affine>* CreateGroupOfKind(const Affine& p, const TBigNum<N>& n, std::shared_ptr<Curve> curve,
                                             uint32_t h, uint8_t precompute, const Entry* entry, int32_t mode) {
  if (precompute > 1 || (mode != 0 && mode != 1 && mode != 4)) return nullptr;
  if (precompute == 0 && mode == 0) return new TAdditiveGroup<N, Affine, Projective, Curve>(p, n, curve, h);
  if (precompute == 0) return new TAdditiveGroupMx<N, Affine, Projective, Curve>(p, n, curve, h);
  if (mode == 0) return new TAdditiveGroupPre<N, Affine, Projective, Curve, Entry>(p, n, curve, h, entry);
  return new TAdditiveGroupPreMx<N, Affine, Projective, Curve>(p, n, curve, h, entry);
}

// Curve is the curve interface of the family (IKoblitzCurveEquation for the
// SEC 2 k-curves).
template <int N, class E, class Entry, class Curve = IEllipticCurveEquation<N, E>>
IAdditiveGroup<N, TAffineECPoint<N, E>>* CreateAdditiveGroup(const TAffineECPoint<N, E>& p, const TBigNum<N>& n,
                                                             std::shared_ptr<Curve> curve, uint32_t h,
                                                             uint8_t precompute, const Entry* entry, int32_t mode) {
  return CreateGroupOfKind<N, TAffineECPoint<N, E>, TPrjECPoint<N, E>, Curve, Entry>(p, n, std::move(curve), h,
                                                                                    precompute, entry, mode);
}

}  // namespace cryptolib
