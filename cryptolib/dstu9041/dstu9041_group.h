// The groups of the DSTU 9041 base points: the library's four group kinds
// over the Edwards points and curve equation of each field size.
//
//   precompute 0: TAdditiveGroup (back-end 0) or TAdditiveGroupMx (1, 4)
//   precompute 1: TAdditiveGroupPre (back-end 0; the set's stored table when
//                 it has one) or TAdditiveGroupPreMx (1, 4)
//
// Any other precompute byte or back-end, and a failed allocation, give null.
#pragma once

#include <cstdint>
#include <memory>

#include "cryptolib/dstu9041/dstu9041_params_table.h"
#include "cryptolib/dstu9041/ed_curve_equation.h"
#include "cryptolib/ec/additive_group.h"
#include "cryptolib/ec/additive_group_mx.h"
#include "cryptolib/ec/additive_group_pre.h"

namespace cryptolib {

template <int N>
struct TDSTU9041GroupTypes {
  using T = TBigNum<N>;
  using Affine = TDSTU9041AffineEdCFpPoint<N, T>;
  using Projective = TDSTU9041PrjEdCFpPoint<N, T>;
  using Curve = IFpDSTU9041EdwardsCurveEquation<N, T>;
  using Group = IAdditiveGroup<N, Affine>;
  using Plain = TAdditiveGroup<N, Affine, Projective, Curve>;
  using Mx = TAdditiveGroupMx<N, Affine, Projective, Curve>;
  using Pre = TAdditiveGroupPre<N, Affine, Projective, Curve, SEdCDSTU9041CommonSystemParams>;
  using PreMx = TAdditiveGroupPreMx<N, Affine, Projective, Curve>;
};

template <int N>
typename TDSTU9041GroupTypes<N>::Group* CreateDSTU9041Group(
    const typename TDSTU9041GroupTypes<N>::Affine& g, const TBigNum<N>& n,
    std::shared_ptr<typename TDSTU9041GroupTypes<N>::Curve> curve, uint32_t h, uint8_t precompute,
    const SEdCDSTU9041CommonSystemParams* entry, int32_t backEnd) {
  using Types = TDSTU9041GroupTypes<N>;
  if (curve == nullptr || precompute > 1 || (backEnd != 0 && backEnd != 1 && backEnd != 4)) return nullptr;
  if (precompute == 0 && backEnd == 0) return new typename Types::Plain(g, n, curve, h);
  if (precompute == 0) return new typename Types::Mx(g, n, curve, h);
  if (backEnd == 0) return new typename Types::Pre(g, n, curve, h, entry);
  return new typename Types::PreMx(g, n, curve, h);
}

}  // namespace cryptolib
