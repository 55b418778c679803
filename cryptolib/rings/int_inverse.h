// Modular inversion in the integer rings by binary extended Euclid: one pair
// of bodies per word count W serves every ring class, back-end and reducer.
#pragma once

#include <cstdint>

#include "cryptolib/bignum/word_kernels.h"

namespace cryptolib {

template <int W>
struct TIntInverse {
  using K = TWordKernels<W>;

  // Both return true when gcd(a, m) = 1 and out then holds a^-1 mod m in
  // [0, m); otherwise out is left as it was. a need not be reduced (below
  // 2^(32(W-1))). out may be a.

  // m odd. A zero a has no inverse and returns at once.
  static bool InvertOdd(const uint32_t* a, const uint32_t* m, uint32_t* out);

  // Any nonzero m. A zero a or m, or a and m both even, has no inverse and
  // returns at once (the halving steps would otherwise end on a false 1).
  static bool Invert(const uint32_t* a, const uint32_t* m, uint32_t* out);

 private:
  // A magnitude of W words with a sign of +1 or -1; zero is always +1.
  struct Signed {
    uint32_t mag[W];
    int32_t sign;
  };

  static bool IsOne(const uint32_t* v) {
    if (v[0] != 1) return false;
    for (int i = 1; i < W; ++i) {
      if (v[i] != 0) return false;
    }
    return true;
  }
  static bool IsOdd(const Signed& p) { return (p.mag[0] & 1u) != 0; }

  // p = p - q, signs and magnitudes as written.
  static void SubSigned(Signed& p, const Signed& q) {
    if (p.sign != q.sign) {
      K::AddAssign(p.mag, q.mag);
      return;
    }
    const int32_t c = K::Compare(p.mag, q.mag);
    if (c > 0) {
      K::SubAssign(p.mag, q.mag);
    } else if (c < 0) {
      K::Sub(p.mag, q.mag, p.mag);
      p.sign = -q.sign;
    } else {
      K::Clear(p.mag);
      p.sign = 1;
    }
  }

  // p = p + sign * c for a nonnegative c.
  static void AddPlain(Signed& p, const uint32_t* c, int32_t sign) {
    Signed q;
    K::Copy(q.mag, c);
    q.sign = -sign;
    SubSigned(p, q);
  }

  static void Halve(Signed& p) { K::ShiftRight1(p.mag, p.mag); }

  // out = p mod m in [0, m).
  static void Finish(const Signed& p, const uint32_t* m, uint32_t* out) {
    alignas(16) uint32_t r[W];
    K::Mod(p.mag, m, r);
    if (p.sign < 0 && !K::IsZero(r)) K::Sub(r, m, r);
    K::Copy(out, r);
  }
};

template <int W>
bool TIntInverse<W>::InvertOdd(const uint32_t* a, const uint32_t* m, uint32_t* out) {
  if (K::IsZero(a) || (m[0] & 1u) == 0) return false;
  alignas(16) uint32_t u[W];
  alignas(16) uint32_t v[W];
  Signed x1{};
  Signed x2{};
  K::Copy(u, m);
  K::Copy(v, a);
  x1.sign = 1;
  x2.sign = 1;
  x2.mag[0] = 1;
  // u = x1 * a and v = x2 * a (mod m) throughout.
  while (!K::IsZero(u)) {
    while ((u[0] & 1u) == 0) {
      K::ShiftRight1(u, u);
      if (IsOdd(x1)) AddPlain(x1, m, -1);
      Halve(x1);
    }
    while ((v[0] & 1u) == 0) {
      K::ShiftRight1(v, v);
      if (IsOdd(x2)) AddPlain(x2, m, -1);
      Halve(x2);
    }
    if (K::Compare(u, v) >= 0) {
      K::SubAssign(u, v);
      SubSigned(x1, x2);
    } else {
      K::SubAssign(v, u);
      SubSigned(x2, x1);
    }
  }
  if (!IsOne(v)) return false;
  Finish(x2, m, out);
  return true;
}

template <int W>
bool TIntInverse<W>::Invert(const uint32_t* a, const uint32_t* m, uint32_t* out) {
  if (K::IsZero(a) || K::IsZero(m)) return false;
  if ((a[0] & 1u) == 0 && (m[0] & 1u) == 0) return false;
  alignas(16) uint32_t x[W];
  alignas(16) uint32_t y[W];
  alignas(16) uint32_t u[W];
  alignas(16) uint32_t v[W];
  Signed A{}, B{}, C{}, D{};
  K::Copy(x, a);
  K::Copy(y, m);
  K::Copy(u, a);
  K::Copy(v, m);
  A.sign = B.sign = C.sign = D.sign = 1;
  A.mag[0] = 1;
  D.mag[0] = 1;
  // u = A x + B y and v = C x + D y throughout.
  while (!K::IsZero(u)) {
    while ((u[0] & 1u) == 0) {
      K::ShiftRight1(u, u);
      if (IsOdd(A) || IsOdd(B)) {
        AddPlain(A, y, 1);
        AddPlain(B, x, -1);
      }
      Halve(A);
      Halve(B);
    }
    while ((v[0] & 1u) == 0) {
      K::ShiftRight1(v, v);
      if (IsOdd(C) || IsOdd(D)) {
        AddPlain(C, y, 1);
        AddPlain(D, x, -1);
      }
      Halve(C);
      Halve(D);
    }
    if (K::Compare(u, v) >= 0) {
      K::SubAssign(u, v);
      SubSigned(A, C);
      SubSigned(B, D);
    } else {
      K::SubAssign(v, u);
      SubSigned(C, A);
      SubSigned(D, B);
    }
  }
  if (!IsOne(v)) return false;
  Finish(C, m, out);
  return true;
}

}  // namespace cryptolib
