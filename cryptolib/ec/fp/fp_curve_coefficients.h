// How the coefficients a and b of y^2 = x^3 + a*x + b enter the formulas of
// the prime-field curves: each holder adds a*v and b*v to a sum.
//
// TFpSmallA: a small signed a (-3 on the FIPS 186-3 and RFC 5639 t1 curves)
// through the field's word operations, b an element. TFpElementA: a and b
// elements (RFC 5639 r1). TFpZeroA: a = 0 and a small b (SEC 2 k-curves),
// whose curves take the a = 0 doubling and mixed addition (kAZero).
#pragma once

#include <cstdint>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/rings/ifield.h"

namespace cryptolib {

template <int m>
struct TFpSmallA {
  using E = TBigNum<m>;
  using Field = IField<m, E>;
  static constexpr bool kAZero = false;

  int32_t a;
  E b;

  // acc = acc + a*v.
  void AddATimes(const Field& f, const E& v, E& acc) const {
    if (a == 0) return;
    E t;
    f.MulWord(v, Magnitude(), t);
    if (a < 0) {
      f.SubInPlace(t, acc);
    } else {
      f.AddInPlace(t, acc);
    }
  }
  // acc = acc + a.
  void AddA(const Field& f, E& acc) const {
    if (a < 0) f.SubWordInPlace(Magnitude(), acc);
    if (a > 0) f.AddWordInPlace(Magnitude(), acc);
  }
  // acc = acc + b*v.
  void AddBTimes(const Field& f, const E& v, E& acc) const {
    E t;
    f.Mul(v, b, t);
    f.AddInPlace(t, acc);
  }
  void AddB(const Field& f, E& acc) const { f.AddInPlace(b, acc); }

 private:
  uint32_t Magnitude() const { return a < 0 ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a); }
};

template <int m>
struct TFpElementA {
  using E = TBigNum<m>;
  using Field = IField<m, E>;
  static constexpr bool kAZero = false;

  E a;
  E b;

  void AddATimes(const Field& f, const E& v, E& acc) const {
    E t;
    f.Mul(v, a, t);
    f.AddInPlace(t, acc);
  }
  void AddA(const Field& f, E& acc) const { f.AddInPlace(a, acc); }
  void AddBTimes(const Field& f, const E& v, E& acc) const {
    E t;
    f.Mul(v, b, t);
    f.AddInPlace(t, acc);
  }
  void AddB(const Field& f, E& acc) const { f.AddInPlace(b, acc); }
};

template <int m>
struct TFpZeroA {
  using E = TBigNum<m>;
  using Field = IField<m, E>;
  static constexpr bool kAZero = true;

  uint32_t b;

  void AddATimes(const Field&, const E&, E&) const {}
  void AddA(const Field&, E&) const {}
  void AddBTimes(const Field& f, const E& v, E& acc) const {
    E t;
    f.MulWord(v, b, t);
    f.AddInPlace(t, acc);
  }
  void AddB(const Field& f, E& acc) const { f.AddWordInPlace(b, acc); }
};

}  // namespace cryptolib
