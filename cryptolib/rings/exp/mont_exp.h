// The folder rings/exp: exponentiation in the rings: plain, windowed and
// secret-exponent Montgomery powers (TMontExp, this header; TMontSecretExp), the
// AVX-512 IFMA kernels, Lucas sequences and field square roots. Relies on rings,
// bignum and common.
//
// Exponentiation in the Montgomery rings, left to right one exponent bit at a
// time: the base enters Montgomery form by a Montgomery product with R^2
// mod m (the ring keeps it), the loop
// runs on Montgomery squares and products, and the result leaves through a
// Montgomery product with 1. Operands and results are plain
// residues; only the low W words of r are written, and r may be the base or
// the exponent (both are read before r is written).
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/rings/exp/mont_kernels.h"

namespace cryptolib {

// The bit loop reads nothing of the ring but the context: one body per
// size (Kernels is the size's TMontSizeKernels).
template <class Kernels>
struct TMontBitLoop {
  static constexpr int kWords = Kernels::kWords;

  // Bits top ... 0 of the exponent words e over the Montgomery base x, from
  // x itself (the top bit is set): A = x, then square, and multiply on a 1.
  static void Run(const typename Kernels::Context& ctx, const uint32_t* x, const uint32_t* e, int32_t top,
                  uint32_t* acc) {
    std::memcpy(acc, x, sizeof(uint32_t) * kWords);
    for (int32_t i = top - 1; i >= 0; --i) {
      Kernels::Sqr(ctx, acc, acc);
      if ((e[i / 32] >> (i % 32)) & 1u) Kernels::Mul(ctx, acc, x, acc);
    }
  }
};

template <class Ring>
struct TMontExp {
  using M = TMontgomery<Ring>;
  using T = typename M::T;
  using E = typename TRingTypes<Ring>::Exponent;
  static constexpr int kWords = M::kWords;
  using Words = TWordKernels<kWords>;

  static void Loop(const typename M::Context& ctx, const uint32_t* x, const uint32_t* e, int32_t top,
                   uint32_t* acc) {
    TMontBitLoop<typename M::Kernels>::Run(ctx, x, e, top, acc);
  }

  // e = 0 gives 1 (a^0 = 1, the base 0 included); e = 1 copies a unreduced.
  // A refused ring gives 0.
  static void Pow(const Ring& ring, const T& a, const E& e, T& r) {
    if (!ring.IsUsable()) {
      Words::Clear(r);
      return;
    }
    alignas(16) uint32_t exp[kWords];
    std::memcpy(exp, e.w, sizeof exp);
    const int32_t top = Words::TopBit(exp);
    if (top < 0) {
      M::PlainOne(r);
      return;
    }
    if (top == 0) {
      std::memmove(r.w, a.w, sizeof(uint32_t) * kWords);
      return;
    }
    alignas(16) uint32_t x[kWords];
    alignas(16) uint32_t acc[kWords];
    const typename M::Context ctx(ring);
    M::EnterPublic(ring, ctx, a, x);
    Loop(ctx, x, exp, top, acc);
    M::Leave(ctx, acc, r);
    // The exponent may be a private one.
    SecureWipe(exp, sizeof exp);
    SecureWipe(acc, sizeof acc);
  }

  // w = 0 gives 1, w = 1 copies a, w = 2 is the ring's own square.
  static void PowWord(const Ring& ring, const T& a, uint32_t w, T& r) {
    if (!ring.IsUsable()) {
      Words::Clear(r);
      return;
    }
    if (w == 0) {
      M::PlainOne(r);
      return;
    }
    if (w == 1) {
      std::memmove(r.w, a.w, sizeof(uint32_t) * kWords);
      return;
    }
    if (w == 2) {
      ring.Sqr(a, r);
      return;
    }
    alignas(16) uint32_t x[kWords];
    alignas(16) uint32_t acc[kWords];
    const typename M::Context ctx(ring);
    M::EnterPublic(ring, ctx, a, x);
    Loop(ctx, x, &w, HighBitOfWord(w), acc);
    M::Leave(ctx, acc, r);
  }

  // The stored exponent through the ring's own Pow; a ring built without one
  // is refused for this slot and gives 0.
  static void PowFixed(const Ring& ring, const T& a, T& r) {
    if (ring.hasExponent != 1) {
      Words::Clear(r);
      return;
    }
    ring.Pow(a, ring.exponent, r);
  }
};

// r = a^e mod m.
template <class Ring>
void MontPow(const Ring& ring, const typename TMontExp<Ring>::T& a, const typename TMontExp<Ring>::E& e,
             typename TMontExp<Ring>::T& r) {
  TMontExp<Ring>::Pow(ring, a, e, r);
}

// r = a^w mod m.
template <class Ring>
void MontPowWord(const Ring& ring, const typename TMontExp<Ring>::T& a, uint32_t w, typename TMontExp<Ring>::T& r) {
  TMontExp<Ring>::PowWord(ring, a, w, r);
}

// r = a^exponent mod m through the ring's Pow slot.
template <class Ring>
void MontPowFixed(const Ring& ring, const typename TMontExp<Ring>::T& a, typename TMontExp<Ring>::T& r) {
  TMontExp<Ring>::PowFixed(ring, a, r);
}

}  // namespace cryptolib
