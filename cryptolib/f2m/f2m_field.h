// The folder f2m: binary fields GF(2^m) in polynomial basis: the field
// (TF2mField, this header), polynomial products (carry-less on x86), reductions
// by fixed, table and general polynomials, inversion and irreducibility tests.
// Relies on bignum, rings and common.
//
// GF(2^m) in polynomial basis: GF(2)[x]/f(x) for a field polynomial f of
// degree m. The field is its own reducer (the second base), from which it
// takes f, its bit length and degree and the reduction of double-length values.
//
// Elements are TBigPoly<m>; results are whole element objects, because the
// reductions behind Mul, Sqr, MulWord and ShiftLeft work in the result's
// double-length room. Every operation writes only its result argument, so one
// field serves any number of threads; a result may be an operand.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "cryptolib/common/irng.h"
#include "cryptolib/common/status.h"
#include "cryptolib/f2m/big_poly.h"
#include "cryptolib/f2m/polynomial_reducer.h"
#include "cryptolib/rings/ifield.h"

namespace cryptolib {

template <int m, class Reducer, class E>
class TF2mField final : public IField<m, E>, public Reducer {
  static constexpr int W = E::kWords;
  static constexpr int kDouble = E::kDoubleWords;
  using Words = typename E::Words;
  using DoubleWords = f2m::TPolyWords<kDouble>;

 public:
  // Kinds with a built-in polynomial: the standard one.
  TF2mField() = default;
  // The field polynomial as W little-endian words (the spare word included).
  // Whether the field can be used is IsUsable(); CreateF2mField refuses a
  // field that cannot.
  explicit TF2mField(const uint32_t* polynomial) : Reducer(polynomial) {}

  ~TF2mField() override = default;

  const E* GetModulus() const override { return &this->Polynomial(); }
  // m + 1: the bit length of f, not its degree.
  int32_t GetBitLength() const override { return this->BitLength(); }

  void Reduce(const E& x, E& r) const override { Reducer::Reduce(x, r); }

  // r = a * w(x): w is read as a polynomial of degree at most 31, not as an
  // integer.
  void MulWord(const E& a, uint32_t w, E& r) const override {
    E t;
    DoubleWords::Clear(t);
    E::MulWord(t, a, w);
    Reducer::Reduce(t, r);
  }

  void Mul(const E& a, const E& b, E& r) const override {
    E t;
    E::Mul(t, a, b);
    Reducer::Reduce(t, r);
  }

  void Sqr(const E& a, E& r) const override {
    E t;
    E::Sqr(t, a);
    t[kDouble - 2] = 0;
    t[kDouble - 1] = 0;
    Reducer::Reduce(t, r);
  }

  // r = a * x mod f.
  void ShiftLeft1(const E& a, E& r) const override {
    Words::ShiftLeft1(r, a);
    if (Words::TestBit(r, m)) Words::AddAssign(r, this->Polynomial());
  }

  // r = a * x^n mod f, for any n: long shifts go in steps that stay inside
  // the double-length work value.
  void ShiftLeft(const E& a, uint32_t n, E& r) const override {
    E source;
    DoubleWords::Clear(source);
    for (int i = 0; i < W - 1; ++i) source[i] = a[i];
    for (;;) {
      const uint32_t step = n < 32u * W ? n : 32u * W;
      E shifted;
      DoubleWords::ShiftLeftInto(shifted, step, source);
      Reducer::Reduce(shifted, r);
      n -= step;
      if (n == 0) return;
      DoubleWords::Clear(source);
      for (int i = 0; i < W - 1; ++i) source[i] = r[i];
    }
  }

  // The right shifts do not reduce: a shifted element is still an element.
  void ShiftRight1(const E& a, E& r) const override { Words::ShiftRight1(r, a); }
  // n = 0 copies a into r.
  void ShiftRight(const E& a, uint32_t n, E& r) const override { E::ShiftRight(r, n, a); }

  // Addition and subtraction are one XOR in characteristic 2.
  void AddWord(const E& a, uint32_t w, E& r) const override {
    Words::Copy(r, a);
    r[0] ^= w;
  }
  void Add(const E& a, const E& b, E& r) const override { E::Add(r, a, b); }
  void AddWordInPlace(uint32_t w, E& a) const override { a[0] ^= w; }
  void AddInPlace(const E& b, E& a) const override { E::AddAssign(a, b); }
  void SubWord(const E& a, uint32_t w, E& r) const override { AddWord(a, w, r); }
  void Sub(const E& a, const E& b, E& r) const override { Add(a, b, r); }
  void SubWordInPlace(uint32_t w, E& a) const override { AddWordInPlace(w, a); }
  void SubInPlace(const E& b, E& a) const override { AddInPlace(b, a); }

  // Extended Euclid on binary polynomials, shifts and XORs only. Zero, and
  // any value that shares a factor with f, has no inverse and gives 0.
  void Inverse(const E& a, E& r) const override;

  // Every element is a square: r = a^(2^(m-1)). Always true.
  bool Sqrt(const E& a, E& r) const override {
    E t;
    Words::Copy(t, a);
    for (int i = 0; i < m - 1; ++i) Sqr(t, t);
    Words::Copy(r, t);
    return true;
  }

  // An element of degree below m from the per-thread 15-bit generator; for
  // non-secret values only (bits 15 and 31 of every word are zero).
  void RandomRand(E& r) const override {
    E::RandomFill(r);
    E::ClearBitsAbove(r, m - 1);
  }

  // An element of degree below m from ceil(m/8) bytes of rng. A failing
  // generator's status is returned and r is zero.
  int32_t Random(IRNG& rng, E& r) const override {
    Words::Clear(r);
    const int32_t status = rng.GenerateRandom(static_cast<uint32_t*>(r), (m + 7) / 8);
    if (status != kOk) {
      Words::Clear(r);
      return status;
    }
    r[W - 1] = 0;
    E::ClearBitsAbove(r, m - 1);
    return kOk;
  }

  // -a = a in characteristic 2.
  void Negate(const E& a, E& r) const override { Words::Copy(r, a); }
  void NegateInPlace(E& a) const override {}

  // r = a^w; w = 0 gives 1.
  void PowWord(const E& a, uint32_t w, E& r) const override;
  // r = a^e over every word of e, the spare word included; e = 0 gives 1.
  // r may share storage with a or e.
  void Pow(const E& a, const E& e, E& r) const override;

  // The absolute trace a + a^2 + ... + a^(2^(m-1)): 0 or 1.
  int32_t Trace(const E& a) const override;
  // The half-trace a + a^4 + ... + a^(4^((m-1)/2)); for odd m and trace 0 it
  // solves z^2 + z = a.
  void HalfTrace(const E& a, E& r) const override;

  // Every element of GF(2^m) is a square; the symbol is not defined.
  int32_t Jacobi(const E& a) const override { return 2; }
};

template <int m, class Reducer, class E>
void TF2mField<m, Reducer, E>::Inverse(const E& a, E& r) const {
  uint32_t bufU[W], bufV[W], bufGu[W], bufGv[W], t[W];
  uint32_t *u = bufU, *v = bufV, *gu = bufGu, *gv = bufGv;
  Words::Copy(u, a);
  u[W - 1] = 0;  // the spare word is no part of the element's value
  Words::Copy(v, this->Polynomial());
  Words::SetOne(gu);
  Words::Clear(gv);
  constexpr int kDegreeWords = Reducer::kDegreeWords;  // room for x^m
  int du = Words::Degree(u, kDegreeWords);
  int dv = Words::Degree(v, kDegreeWords);
  if (dv < 0) du = -1;  // a zero polynomial: nothing is invertible
  // Invariants: gu * a = u and gv * a = v (mod f). Each step cancels the top
  // bit of u, so the degree of u falls every time.
  while (du > 0) {
    if (du < dv) {
      std::swap(u, v);
      std::swap(gu, gv);
      std::swap(du, dv);
    }
    const uint32_t s = static_cast<uint32_t>(du - dv);
    if (s == 0) {
      Words::AddAssign(u, v);
      Words::AddAssign(gu, gv);
    } else {
      Words::ShiftLeftInto(t, s, v);
      Words::AddAssign(u, t);
      Words::ShiftLeftInto(t, s, gv);
      Words::AddAssign(gu, t);
    }
    du = Words::Degree(u, kDegreeWords);
  }
  if (du < 0) {
    Words::Clear(r);  // no inverse
  } else {
    Words::Copy(r, gu);
  }
}

template <int m, class Reducer, class E>
void TF2mField<m, Reducer, E>::PowWord(const E& a, uint32_t w, E& r) const {
  if (w == 0) {
    Words::SetOne(r);
    return;
  }
  E base;
  Words::Copy(base, a);
  Words::SetOne(r);
  for (int bit = 31 - __builtin_clz(w); bit >= 0; --bit) {
    Sqr(r, r);
    if ((w >> bit) & 1u) Mul(r, base, r);
  }
}

template <int m, class Reducer, class E>
void TF2mField<m, Reducer, E>::Pow(const E& a, const E& e, E& r) const {
  E base, exponent;
  Words::Copy(base, a);
  Words::Copy(exponent, e);
  Words::SetOne(r);
  int top = W - 1;
  while (top >= 0 && exponent[top] == 0) --top;
  if (top < 0) return;  // e = 0
  for (int word = top; word >= 0; --word) {
    const int firstBit = (word == top) ? 31 - __builtin_clz(exponent[word]) : 31;
    for (int bit = firstBit; bit >= 0; --bit) {
      Sqr(r, r);
      if ((exponent[word] >> bit) & 1u) Mul(r, base, r);
    }
  }
}

template <int m, class Reducer, class E>
int32_t TF2mField<m, Reducer, E>::Trace(const E& a) const {
  E t;
  Words::Copy(t, a);
  for (int i = 1; i < m; ++i) {
    Sqr(t, t);
    Words::AddAssign(t, a);
  }
  return static_cast<int32_t>(t[0] & 1u);
}

template <int m, class Reducer, class E>
void TF2mField<m, Reducer, E>::HalfTrace(const E& a, E& r) const {
  E t;
  Words::Copy(t, a);
  for (int i = 0; i < m / 2; ++i) {
    Sqr(t, t);
    Sqr(t, t);
    Words::AddAssign(t, a);
  }
  Words::Copy(r, t);
}

// The field over a polynomial of kind k (0 DSTU 4145, 1 FIPS 186-3, 255 given
// at run time) in its element type.
template <int m, int k>
using TF2mFieldOf = TF2mField<m, TPolynomialReducer<m, k>, TBigPoly<m>>;

// Builds a field of degree m over the polynomial f (W words, least
// significant first). A polynomial that is not of degree exactly m, or for a
// built-in kind not the standard one, is refused with kBadValue before any
// arithmetic runs; kNullPointer for a null f, kNotCreated when allocation fails.
template <int m, int k>
int32_t CreateF2mField(const uint32_t* f, std::shared_ptr<IField<m, TBigPoly<m>>>& out) {
  out.reset();
  if (f == nullptr) return kNullPointer;
  TF2mFieldOf<m, k>* field = new TF2mFieldOf<m, k>(f);
  if (field == nullptr) return kNotCreated;
  if (!field->IsUsable()) {
    delete field;
    return kBadValue;
  }
  out.reset(field);
  return kOk;
}

}  // namespace cryptolib

#include "cryptolib/f2m/f2m_field_instances.h"
