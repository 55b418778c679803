// Square roots in GF(p) by the residue of p: one power for p = 3 (mod 4),
// Atkin's method for p = 5 (mod 8), Lucas sequences with a random parameter
// for p = 1 (mod 8). A Jacobi-symbol test turns non-squares away first.
// Every arithmetic step is a slot of the field.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/bignum/word_kernels.h"
#include "cryptolib/rings/exp/lucas.h"

namespace cryptolib {

template <class Field, class Num>
struct TFieldSqrt {
  static constexpr int kWords = Num::kWords;
  using Words = TWordKernels<kWords>;
  // Each draw of the p = 1 (mod 8) case succeeds with probability about 1/2
  // for a prime p; the bound only stops a composite "prime" from looping.
  static constexpr int kMaxDraws = 256;

  static bool IsWord(const uint32_t* x, uint32_t value) {
    if (x[0] != value) return false;
    for (int i = 1; i < kWords; ++i) {
      if (x[i] != 0) return false;
    }
    return true;
  }

  // True when candidate^2 = x.
  static bool Squares(const Field& f, const Num& candidate, const Num& x) {
    Num t;
    f.Sqr(candidate, t);
    return Words::Compare(t, x) == 0;
  }

  // root = x^((p + 1) / 4).
  static void ThreeModFour(const Field& f, const uint32_t* p, const Num& x, Num& root) {
    Num e;
    Words::ShiftRight(e, 2, p);
    Words::AddWordAssign(e, 1);
    f.Pow(x, e, root);
  }

  // gamma = (2x)^((p - 5) / 8), i = 2x gamma^2, root = x gamma (i - 1).
  static void FiveModEight(const Field& f, const uint32_t* p, const Num& x, Num& root) {
    Num e, d, gamma, i, s;
    Words::ShiftRight(e, 3, p);
    f.ShiftLeft1(x, d);
    f.Pow(d, e, gamma);
    f.Sqr(gamma, i);
    f.Mul(i, d, i);
    f.Mul(x, gamma, s);
    f.SubWordInPlace(1, i);
    f.Mul(i, s, root);
  }

  // With k = (p + 1) / 2, U_k(P, x) = 0 exactly when P^2 - 4x is not a
  // square, and then V_k / 2 is a root. Any other U (P^2 - 4x a square or
  // zero) only asks for another P.
  static bool OneModEight(const Field& f, const uint32_t* p, const Num& x, Num& root) {
    Num k, P, V, U;
    Words::Copy(k, p);
    Words::AddWordAssign(k, 1);
    Words::ShiftRight1(k, k);
    for (int draw = 0; draw < kMaxDraws; ++draw) {
      f.RandomRand(P);
      LucasSequence(f, P, x, k, V, U);
      if (!Words::IsZero(U)) continue;
      if (V.w[0] & 1u) Words::AddAssign(V, p);
      Words::ShiftRight1(V, V);
      if (Squares(f, V, x)) {
        std::memcpy(root.w, V.w, sizeof(uint32_t) * kWords);
        return true;
      }
    }
    return false;
  }

  // r is written only with a root that squares to x: a false answer leaves
  // it as it was. x at or above p is taken modulo p.
  static bool Run(const Field& f, const Num& xIn, Num& r) {
    const uint32_t* p = *f.GetModulus();
    if ((p[0] & 1u) == 0 || p[kWords - 1] != 0 || IsWord(p, 1)) return false;
    Num x;
    Words::Copy(x, xIn);
    if (Words::Compare(x, p) >= 0) Words::Mod(x, p, x);
    if (Words::IsZero(x) || IsWord(x, 1)) {
      Words::Copy(r, x);
      return true;
    }
    if (Words::Jacobi(x, p) == -1) return false;
    Num root;
    bool found;
    if ((p[0] & 3u) == 3u) {
      ThreeModFour(f, p, x, root);
      found = Squares(f, root, x);
    } else if ((p[0] & 7u) == 5u) {
      FiveModEight(f, p, x, root);
      found = Squares(f, root, x);
    } else {
      found = OneModEight(f, p, x, root);
    }
    if (found) Words::Copy(r, root);
    return found;
  }
};

// True with r^2 = x when x is a square modulo the field's prime; otherwise
// false with r unchanged.
template <class Field, class Num>
bool FieldSqrt(const Field& field, const Num& x, Num& r) {
  return TFieldSqrt<Field, Num>::Run(field, x, r);
}

}  // namespace cryptolib
