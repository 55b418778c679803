// Plain left-to-right square-and-multiply over the exponent bits, every step
// one Sqr or Mul slot of the object: the integer rings on ordinary residues
// and the prime and binary fields alike. The base and the exponent are copied
// first, so r may share storage with either.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/bignum/word_kernels.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/rings/residue_arith.h"

namespace cryptolib {

// Ops has the Sqr (a, r), Mul (a, b, r) and GetModulus slots of a ring or a
// field over the element type Num.
template <class Ops, class Num>
struct TPlainExp {
  static constexpr int kWords = Num::kWords;
  using Words = TWordKernels<kWords>;

  // r = 1 reduced (0 when m = 1).
  static void One(const Ops& ops, Num& r) { TResidueArith<kWords>::One(*ops.GetModulus(), r); }

  // r = x^e for the exponent words e whose top set bit is `top` >= 1.
  static void Loop(const Ops& ops, const Num& x, const uint32_t* e, int32_t top, Num& r) {
    std::memmove(r.w, x.w, sizeof(uint32_t) * kWords);
    for (int32_t i = top - 1; i >= 0; --i) {
      ops.Sqr(r, r);
      if ((e[i / 32] >> (i % 32)) & 1u) ops.Mul(r, x, r);
    }
  }

  // w = 0 gives 1, w = 1 copies a unreduced, w = 2 is one Sqr.
  static void PowWord(const Ops& ops, const Num& a, uint32_t w, Num& r) {
    if (w == 0) {
      One(ops, r);
      return;
    }
    if (w == 1) {
      std::memmove(r.w, a.w, sizeof(uint32_t) * kWords);
      return;
    }
    if (w == 2) {
      ops.Sqr(a, r);
      return;
    }
    Num x;
    std::memcpy(x.w, a.w, sizeof(uint32_t) * kWords);
    Loop(ops, x, &w, HighBitOfWord(w), r);
  }

  // Every one of the W exponent words counts. e = 0 gives 1 (a^0 = 1, the
  // base 0 included); e = 1 copies a unreduced.
  static void Pow(const Ops& ops, const Num& a, const uint32_t* e, Num& r) {
    alignas(16) uint32_t exp[kWords];
    std::memcpy(exp, e, sizeof exp);
    const int32_t top = Words::TopBit(exp);
    if (top < 0) {
      One(ops, r);
      return;
    }
    if (top == 0) {
      std::memmove(r.w, a.w, sizeof(uint32_t) * kWords);
      return;
    }
    Num x;
    std::memcpy(x.w, a.w, sizeof(uint32_t) * kWords);
    Loop(ops, x, exp, top, r);
    // The exponent may be a private one.
    SecureWipe(exp, sizeof exp);
  }
};

// r = a^w.
template <class Ops, class Num>
void PlainPowWord(const Ops& ops, const Num& a, uint32_t w, Num& r) {
  TPlainExp<Ops, Num>::PowWord(ops, a, w, r);
}

// r = a^e; e has as many words as an element.
template <class Ops, class Num, class Exp>
void PlainPow(const Ops& ops, const Num& a, const Exp& e, Num& r) {
  TPlainExp<Ops, Num>::Pow(ops, a, e, r);
}

// r = a^exponent through the ring's Pow slot; a ring built without an
// exponent gives 0, as a refused ring does.
template <class Ring, class Num>
void PlainPowFixed(const Ring& ring, const Num& a, Num& r) {
  if (ring.hasExponent != 1) {
    TWordKernels<Num::kWords>::Clear(r.w);
    return;
  }
  ring.Pow(a, ring.exponent, r);
}

}  // namespace cryptolib
