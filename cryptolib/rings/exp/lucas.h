// Lucas sequences modulo the prime of a prime field: V_k(P, Q) and U_k(P, Q)
// with U_0 = 0, U_1 = 1, V_0 = 2, V_1 = P and X_(n+1) = P X_n - Q X_(n-1),
// by the left-to-right ladder of Joye and Quisquater. Every step is a slot
// of the field (Mul, Sqr, ShiftLeft1, SubInPlace), so one body serves every
// reducer.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/bignum/word_kernels.h"

namespace cryptolib {

template <class Field, class Num>
struct TLucasSequence {
  static constexpr int kWords = Num::kWords;
  using Words = TWordKernels<kWords>;

  static void Set(Num& x, uint32_t value) {
    Words::Clear(x);
    x.w[0] = value;
  }

  // x = a b - c d.
  static void MulSub(const Field& f, const Num& a, const Num& b, const Num& c, const Num& d, Num& x) {
    Num t;
    f.Mul(c, d, t);
    f.Mul(a, b, x);
    f.SubInPlace(t, x);
  }

  // x = a^2 - 2 b.
  static void SqrSubDouble(const Field& f, const Num& a, const Num& b, Num& x) {
    Num t;
    f.ShiftLeft1(b, t);
    f.Sqr(a, x);
    f.SubInPlace(t, x);
  }

  // Any k, even ones and 0 included: the bits above the lowest set bit climb
  // the ladder, that bit closes it, and each trailing zero doubles the index.
  // The operands are copied first, so V and U may share storage with them.
  static void Run(const Field& f, const Num& pIn, const Num& qIn, const Num& kIn, Num& vOut, Num& uOut) {
    Num p, q;
    alignas(16) uint32_t k[kWords];
    std::memcpy(p.w, pIn.w, sizeof(uint32_t) * kWords);
    std::memcpy(q.w, qIn.w, sizeof(uint32_t) * kWords);
    std::memcpy(k, kIn.w, sizeof k);
    const int32_t top = Words::TopBit(k);
    if (top < 0) {
      Set(vOut, 2);
      Set(uOut, 0);
      return;
    }
    const int32_t low = Words::LowBit(k);
    auto bit = [&k](int32_t i) { return ((k[i / 32] >> (i % 32)) & 1u) != 0; };

    // (V_l, V_h) = (V_j, V_(j+1)) and U_h = U_(j+1) for the index j read so
    // far; Q_l = Q^j and Q_h = Q^j or Q^(j+1) as the last bit was 0 or 1.
    Num vl, vh, uh, ql, qh;
    Set(vl, 2);
    Set(ql, 1);
    Set(qh, 1);
    Set(uh, 1);
    std::memcpy(vh.w, p.w, sizeof(uint32_t) * kWords);
    for (int32_t j = top; j > low; --j) {
      f.Mul(ql, qh, ql);
      if (bit(j)) {
        f.Mul(q, ql, qh);
        f.Mul(uh, vh, uh);
        MulSub(f, vh, vl, p, ql, vl);
        SqrSubDouble(f, vh, qh, vh);
      } else {
        std::memcpy(qh.w, ql.w, sizeof(uint32_t) * kWords);
        f.Mul(uh, vl, uh);
        f.SubInPlace(ql, uh);
        MulSub(f, vh, vl, p, ql, vh);
        SqrSubDouble(f, vl, ql, vl);
      }
    }
    // The lowest set bit.
    f.Mul(ql, qh, ql);
    f.Mul(ql, q, qh);
    f.Mul(uh, vl, uh);
    f.SubInPlace(ql, uh);
    MulSub(f, vh, vl, p, ql, vl);
    f.Mul(ql, qh, ql);
    // Trailing zeros: U_2j = U_j V_j, V_2j = V_j^2 - 2 Q^j.
    for (int32_t j = 0; j < low; ++j) {
      f.Mul(uh, vl, uh);
      SqrSubDouble(f, vl, ql, vl);
      f.Sqr(ql, ql);
    }
    std::memcpy(vOut.w, vl.w, sizeof(uint32_t) * kWords);
    std::memcpy(uOut.w, uh.w, sizeof(uint32_t) * kWords);
  }
};

// V = V_k(P, Q) mod p and U = U_k(P, Q) mod p for the field's prime p.
template <class Field, class Num>
void LucasSequence(const Field& field, const Num& P, const Num& Q, const Num& k, Num& V, Num& U) {
  TLucasSequence<Field, Num>::Run(field, P, Q, k, V, U);
}

}  // namespace cryptolib
