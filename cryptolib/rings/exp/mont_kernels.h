// Montgomery arithmetic of the Montgomery rings: the product and the square
// a b R^-1 mod m, and the moves into Montgomery form through the ring's own
// reducer and out of it by a product with 1. Generic over the ring class, so
// one body serves every size, back-end and reducer.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/bignum/mont_limbs.h"
#include "cryptolib/bignum/word_kernels.h"
#include "cryptolib/common/secure_wipe.h"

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
// callers check first. The Montgomery radix is R = 2^(32n) for the ring's n
// value words, whatever the modulus's own length: the products run on n/2
// 64-bit limbs (mont_limbs.h), in constant time.
//
// The part that reads nothing of the ring but its modulus depends on the
// residue size alone, so it is a template of the size: one body per size
// serves every back-end and reducer of that size, compiled once instead of
// once per ring class.
template <int ValueWords, int AllWords>
struct TMontSizeKernels {
  static constexpr int kValueWords = ValueWords;
  static constexpr int kWords = AllWords;
  static_assert(kValueWords % 2 == 0, "ring sizes are whole limbs");
  static constexpr int kLimbs = kValueWords / 2;
  using Words = TWordKernels<kWords>;
  using Limbs = limbs::TMontLimbs<kLimbs>;

  // The modulus as limbs and -m^-1 mod 2^64, made once per operation.
  struct Context {
    limbs::u64 m[kLimbs];
    limbs::u64 m0inv;
    template <class Ring>
    explicit Context(const Ring& ring) {
      limbs::Load(m, ring.m.w, kValueWords);
      m0inv = limbs::NegInverse64(m[0]);
    }
  };

  // r = a b R^-1 mod m; r may be a or b.
  static void Mul(const Context& ctx, const uint32_t* a, const uint32_t* b, uint32_t* r) {
    limbs::u64 x[kLimbs], y[kLimbs];
    limbs::Load(x, a, kValueWords);
    limbs::Load(y, b, kValueWords);
    Limbs::Mul(x, x, y, ctx.m, ctx.m0inv);
    limbs::Store(r, x, kValueWords);
    r[kValueWords] = 0;
  }

  // r = a^2 R^-1 mod m; r may be a.
  static void Sqr(const Context& ctx, const uint32_t* a, uint32_t* r) {
    limbs::u64 x[kLimbs];
    limbs::Load(x, a, kValueWords);
    Limbs::Sqr(x, x, ctx.m, ctx.m0inv);
    limbs::Store(r, x, kValueWords);
    r[kValueWords] = 0;
  }

  // out = a R^-1 mod m: the Montgomery product with 1. out may be a.
  static void Leave(const Context& ctx, const uint32_t* a, uint32_t* out) {
    alignas(16) uint32_t one[kWords];
    PlainOne(one);
    Mul(ctx, a, one, out);
  }

  // The plain residue 1 (the ring's modulus is above 1).
  static void PlainOne(uint32_t* out) {
    Words::Clear(out);
    out[0] = 1;
  }
};

// The size's kernels, and the moves into Montgomery form, which go through
// the ring's own reducer.
template <class Ring>
struct TMontgomery : TMontSizeKernels<TRingTypes<Ring>::Element::kValueWords, TRingTypes<Ring>::Element::kWords> {
  using Types = TRingTypes<Ring>;
  using T = typename Types::Element;
  using R = typename Types::Reducer;
  using Kernels = TMontSizeKernels<T::kValueWords, T::kWords>;
  using typename Kernels::Context;
  using Kernels::kValueWords;
  using Kernels::kWords;
  using Kernels::Mul;
  using Kernels::PlainOne;
  static constexpr int kDoubleWords = T::kDoubleWords;

  // out = x R mod m for any W-word x: x shifted up by n words, then the
  // ring's reducer.
  static void Enter(const Ring& ring, const uint32_t* x, uint32_t* out) {
    T wide;
    std::memset(&wide, 0, sizeof wide);
    std::memcpy(wide.w + kValueWords, x, sizeof(uint32_t) * kWords);
    ring.R::Reduce(wide, wide);
    std::memcpy(out, wide.w, sizeof(uint32_t) * kWords);
    SecureWipe(&wide, sizeof wide);
  }

  // out = x R mod m as Enter gives it, by the Montgomery product with R^2
  // mod m (the ring's limbR2) for an x below R. An x with its spare word
  // set (no residue has one) goes through the reducer. For public bases:
  // which way is taken depends on x. out may be x.
  static void EnterPublic(const Ring& ring, const Context& ctx, const uint32_t* x, uint32_t* out) {
    if (x[kValueWords] != 0) return Enter(ring, x, out);
    Mul(ctx, x, ring.limbR2.w, out);
  }

  // out = R mod m, the Montgomery form of 1.
  static void One(const Ring& ring, uint32_t* out) {
    alignas(16) uint32_t one[kWords];
    PlainOne(one);
    Enter(ring, one, out);
  }
};

}  // namespace cryptolib
