// The domain parameters of a DSTU 4145 curve y^2 + xy = x^3 + A x^2 + B over
// GF(2^m) = GF(2)[t]/f(t), as the parameter objects take them: from the
// built-in table or from explicit values.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/ec/curve_table_entry.h"
#include "cryptolib/ec/ec_point.h"
#include "cryptolib/f2m/big_poly.h"

namespace cryptolib {

template <int m>
struct TDSTU4145Domain {
  using Element = TBigPoly<m>;
  using Scalar = TBigNum<m>;
  using Affine = TAffineECPoint<m, Element>;

  uint32_t a = 0;
  uint32_t h = 0;
  Element b{};
  Element f{};  // bit i is the coefficient of t^i, bit m included
  Scalar n{};
  Affine p;  // form 4, or x alone in a compressed form (0, 2 or 3)
};

// The domain of a table entry of degree m.
template <int m>
void LoadTableDomain(const SECCommonSystemParams& entry, TDSTU4145Domain<m>& d) {
  using Element = typename TDSTU4145Domain<m>::Element;
  using Scalar = typename TDSTU4145Domain<m>::Scalar;
  d.a = entry.a;
  d.h = entry.h;
  LoadLittleEndian(d.b.w, Element::kWords, entry.b.data, entry.b.length);
  LoadLittleEndian(d.f.w, Element::kWords, entry.f.data, entry.f.length);
  LoadLittleEndian(d.n.w, Scalar::kWords, entry.n.data, entry.n.length);
  d.p.SetCoordinates(entry.px.data, entry.px.length, entry.py.data, entry.py.length);
}

// True when d is the curve of the entry: the same A, B, f, n and base point
// (x alone when d's point is still compressed). The cofactor takes no part.
template <int m>
bool IsTableDomain(const TDSTU4145Domain<m>& d, const SECCommonSystemParams& entry) {
  using Element = typename TDSTU4145Domain<m>::Element;
  using Scalar = typename TDSTU4145Domain<m>::Scalar;
  TDSTU4145Domain<m> standard;
  LoadTableDomain(entry, standard);
  constexpr int ew = Element::kWords, nw = Scalar::kWords;
  auto same = [](const uint32_t* a, const uint32_t* b, int words) {
    return std::memcmp(a, b, sizeof(uint32_t) * words) == 0;
  };
  if (d.a != standard.a || !same(d.b.w, standard.b.w, ew) || !same(d.f.w, standard.f.w, ew) ||
      !same(d.n.w, standard.n.w, nw))
    return false;
  if (d.p.GetForm() != 4) {
    // The DSTU 4145 compressed x carries the trace bit in its lowest bit.
    Element x = d.p.x, sx = standard.p.x;
    if (d.p.GetForm() == 0) {
      x.w[0] &= ~1u;
      sx.w[0] &= ~1u;
    }
    return same(x.w, sx.w, ew);
  }
  return same(d.p.x.w, standard.p.x.w, ew) && same(d.p.y.w, standard.p.y.w, ew);
}

}  // namespace cryptolib
