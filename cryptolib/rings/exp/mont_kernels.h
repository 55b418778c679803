// Montgomery arithmetic of the Montgomery rings: the product and the square
// a b R^-1 mod m (R = 2^(32 montK)) by whole-number products of the ring's
// back-end, and the moves into and out of Montgomery form through the ring's
// own reducer. Generic over the ring class, so one body serves every size,
// back-end and reducer.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/bignum/word_kernels.h"

namespace cryptolib {

// The template arguments of a ring class Kind<N, E, T, R>.
template <class Ring>
struct TRingTypes;

template <template <int, class, class, class> class Kind, int N, class E, class T, class R>
struct TRingTypes<Kind<N, E, T, R>> {
  static constexpr int kBits = N;
  using Exponent = E;
  using Element = T;
  using Reducer = R;
};

// Elements here are W-word residues in [0, m); only the low W words of every
// result are written. The ring must be usable (odd m above 1), which the
// callers check first.
template <class Ring>
struct TMontgomery {
  using Types = TRingTypes<Ring>;
  using T = typename Types::Element;
  using R = typename Types::Reducer;
  static constexpr int kValueWords = T::kValueWords;
  static constexpr int kWords = T::kWords;
  static constexpr int kDoubleWords = T::kDoubleWords;
  using Words = TWordKernels<kWords>;
  using DoubleWords = TWordKernels<kDoubleWords>;

  // r = a b R^-1 mod m; r may be a or b.
  static void Mul(const Ring& ring, const uint32_t* a, const uint32_t* b, uint32_t* r) {
    alignas(16) uint32_t prod[kDoubleWords];
    T::Mul(prod, a, b);
    Redc(ring, prod, r);
  }

  // r = a^2 R^-1 mod m; r may be a.
  static void Sqr(const Ring& ring, const uint32_t* a, uint32_t* r) {
    alignas(16) uint32_t prod[kDoubleWords];
    T::Sqr(prod, a);
    Redc(ring, prod, r);
  }

  // r = p R^-1 mod m for a double-length p below m^2. The multiplier
  // q = (p mod R) m' mod R makes p + q m divisible by R, and the quotient is
  // below 2m: one subtraction at most.
  static void Redc(const Ring& ring, const uint32_t* p, uint32_t* r) {
    const int k = ring.montK;
    alignas(16) uint32_t low[kDoubleWords];
    alignas(16) uint32_t q[kDoubleWords];
    alignas(16) uint32_t sum[kDoubleWords];
    std::memcpy(low, p, sizeof(uint32_t) * k);
    std::memset(low + k, 0, sizeof(uint32_t) * (kDoubleWords - k));
    T::Mul(q, ring.mPrime, low);
    std::memset(q + k, 0, sizeof(uint32_t) * (kDoubleWords - k));
    T::Mul(sum, ring.m, q);
    DoubleWords::AddAssign(sum, p);
    std::memcpy(r, sum + k, sizeof(uint32_t) * kWords);
    if (Words::Compare(r, ring.m) >= 0) Words::SubAssign(r, ring.m);
  }

  // out = x R mod m for any W-word x: x shifted up by montK words, then the
  // ring's reducer.
  static void Enter(const Ring& ring, const uint32_t* x, uint32_t* out) {
    T wide;
    std::memset(&wide, 0, sizeof wide);
    std::memcpy(wide.w + ring.montK, x, sizeof(uint32_t) * kWords);
    ring.R::Reduce(wide, wide);
    std::memcpy(out, wide.w, sizeof(uint32_t) * kWords);
  }

  // out = a R^-1 mod m: the plain product with the stored R^-1, then the
  // ring's reducer. out may be a.
  static void Leave(const Ring& ring, const uint32_t* a, uint32_t* out) {
    T prod;
    T::Mul(prod.w, ring.rInv, a);
    ring.R::Reduce(prod, prod);
    std::memcpy(out, prod.w, sizeof(uint32_t) * kWords);
  }

  // out = R mod m, the Montgomery form of 1, kept by the ring.
  static void One(const Ring& ring, uint32_t* out) { std::memcpy(out, ring.rModM.w, sizeof(uint32_t) * kWords); }

  // The plain residue 1 (the ring's modulus is above 1).
  static void PlainOne(uint32_t* out) {
    Words::Clear(out);
    out[0] = 1;
  }
};

}  // namespace cryptolib
