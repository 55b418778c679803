// The domain parameters of one Weierstrass curve as the parameter objects
// take them, from a built-in table entry or from explicit values. One record
// serves every curve shape; each shape reads the members it has.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/ec/curve_table_entry.h"
#include "cryptolib/ec/ec_point.h"
#include "cryptolib/ecparams/curve_tables.h"

namespace cryptolib {

template <int N, class E>
struct TCurveDomain {
  using Scalar = TBigNum<N>;
  using Affine = TAffineECPoint<N, E>;

  uint32_t bits = N;   // what GetBits answers
  int32_t a = 0;       // the small a (-3 or 1), shapes with a small a
  Scalar aElement{};   // a as a number (RFC 5639 r1)
  E b{};               // b as an element (every shape but SEC 2)
  uint32_t bWord = 0;  // the small b (SEC 2)
  E modulus{};         // p, or the field polynomial f
  Scalar n{};
  uint32_t h = 1;
  Affine g;  // form 4, or x alone in a compressed form (0, 2, 3)
};

// The domain of a table entry; false when a value does not fit (never for
// the built-in tables).
template <int N, class E>
bool LoadEntry(const SECCommonSystemParams& entry, TCurveDomain<N, E>& d) {
  d.bits = entry.m;
  d.a = static_cast<int32_t>(entry.a);
  d.h = entry.h;
  return LoadLittleEndian(d.b.w, E::kWords, entry.b.data, entry.b.length) &&
         LoadLittleEndian(d.modulus.w, E::kWords, entry.f.data, entry.f.length) &&
         LoadLittleEndian(d.n.w, TBigNum<N>::kWords, entry.n.data, entry.n.length) &&
         d.g.SetCoordinates(entry.px.data, entry.px.length, entry.py.data, entry.py.length) == kOk;
}

template <int N>
bool LoadEntry(const SECBrCommonSystemParams& entry, TCurveDomain<N, TBigNum<N>>& d) {
  constexpr int W = TBigNum<N>::kWords;
  d.bits = entry.m;
  d.h = entry.h;
  return LoadLittleEndian(d.aElement.w, W, entry.a.data, entry.a.length) &&
         LoadLittleEndian(d.b.w, W, entry.b.data, entry.b.length) &&
         LoadLittleEndian(d.modulus.w, W, entry.p.data, entry.p.length) &&
         LoadLittleEndian(d.n.w, W, entry.n.data, entry.n.length) &&
         d.g.SetCoordinates(entry.px.data, entry.px.length, entry.py.data, entry.py.length) == kOk;
}

template <int N>
bool LoadEntry(const SKCCommonSystemParams& entry, TCurveDomain<N, TBigNum<N>>& d) {
  constexpr int W = TBigNum<N>::kWords;
  d.bits = entry.m;
  d.bWord = entry.b;
  d.h = entry.h;
  return LoadLittleEndian(d.modulus.w, W, entry.p.data, entry.p.length) &&
         LoadLittleEndian(d.n.w, W, entry.n.data, entry.n.length) &&
         d.g.SetCoordinates(entry.px.data, entry.px.length, entry.py.data, entry.py.length) == kOk;
}

// True when d is the curve of entry: every coefficient, the field, the order
// and the whole base point (so that -G is not taken for G). d's base point
// must be complete; the cofactor takes no part.
template <int N, class E, class Entry>
bool IsEntryDomain(const TCurveDomain<N, E>& d, const Entry& entry) {
  TCurveDomain<N, E> standard;
  if (!LoadEntry(entry, standard)) return false;
  auto same = [](const auto& x, const auto& y) {
    return std::memcmp(x.w, y.w, sizeof(uint32_t) * std::decay_t<decltype(x)>::kWords) == 0;
  };
  return d.a == standard.a && same(d.aElement, standard.aElement) && same(d.b, standard.b) &&
         d.bWord == standard.bWord && same(d.modulus, standard.modulus) && same(d.n, standard.n) &&
         d.g.GetForm() == 4 && same(d.g.x, standard.g.x) && same(d.g.y, standard.g.y);
}

}  // namespace cryptolib
