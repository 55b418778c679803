// Exponentiation of the precomputing Montgomery rings over signed window
// digits: odd powers of the base and of its inverse in a table, one Montgomery
// square per digit and one product per nonzero digit, all on 64-bit limbs
// from the table's first entry to the last product. The table and the
// digits live in heap scratch of the call (about 300 KB at 16384 bits, more
// than an OpenMP worker's stack), wiped when the call ends, so one ring can
// serve several threads at once.
//
// A base without an inverse (0, or sharing a factor with m, which an RSA
// decryption can be handed) cannot use the negative digits: the exponent is
// then recoded into unsigned sliding-window digits, which need only the
// positive half of the table.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/wiped_scratch.h"
#include "cryptolib/rings/exp/mont_exp.h"
#include "cryptolib/rings/exp/mont_kernels.h"

namespace cryptolib {

// The signed-window width for an exponent of `bits` bits, at most maxWidth:
// the fewest Montgomery products, counting 2^(w-2) table entries for each
// sign and one product per nonzero digit, about one digit in w + 1.
inline int32_t SignedWindowWidth(int32_t bits, int32_t maxWidth) {
  int32_t best = 2;
  double bestCost = 1e300;
  for (int32_t w = 2; w <= maxWidth; ++w) {
    const double cost = 2.0 * (1 << (w - 2)) + bits / (w + 1.0);
    if (cost < bestCost) {
      bestCost = cost;
      best = w;
    }
  }
  return best;
}

template <class Ring>
struct TMontWindowExp {
  using M = TMontgomery<Ring>;
  using T = typename M::T;
  using E = typename TRingTypes<Ring>::Exponent;
  static constexpr int kWords = M::kWords;
  static constexpr int kValueWords = M::kValueWords;
  static constexpr int kLimbs = M::kLimbs;
  using Limbs = typename M::Limbs;
  using u64 = limbs::u64;
  // The widest window of the ring. Odd powers 1, 3, ..., 2^(w-1) - 1 at the
  // odd indices; the inverse's powers -1, -3, ... at the even index below each.
  static constexpr int32_t kWidth = Ring::kWindow;
  static constexpr int kEntries = 1 << (kWidth - 1);
  // One digit per exponent bit and one more.
  static constexpr int kMaxDigits = 32 * kWords + 2;
  using Words = TWordKernels<kWords>;

  struct Digits {
    int8_t d[kMaxDigits];
    int32_t count;
    int32_t width;  // every digit lies in (-2^(width-1), 2^(width-1))
  };

  // The narrowest width holding every digit.
  static int32_t WidthOf(const Digits& digits) {
    int32_t largest = 1;
    for (int32_t j = 0; j < digits.count; ++j) largest = std::max(largest, std::abs(int32_t{digits.d[j]}));
    int32_t w = 2;
    while ((1 << (w - 1)) <= largest) ++w;
    return w;
  }

  // The working memory of one call.
  struct Scratch {
    alignas(64) u64 table[kEntries][kLimbs];
    Digits digits;    // the exponent's signed digits
    Digits positive;  // its unsigned recoding, for a base without an inverse
  };

  // Odd digits below 2^(width-1) taken from the top of e down, each window
  // ending on a set bit; digit j weighs 2^j as in the signed form.
  static void RecodeUnsigned(const uint32_t* e, int32_t width, Digits& out) {
    const int32_t top = Words::TopBit(e);
    out.count = top + 1;
    out.width = width;
    std::memset(out.d, 0, sizeof out.d);
    auto bit = [e](int32_t i) { return static_cast<int32_t>((e[i / 32] >> (i % 32)) & 1u); };
    for (int32_t i = top; i >= 0;) {
      if (bit(i) == 0) {
        --i;
        continue;
      }
      int32_t low = i - (width - 2);
      if (low < 0) low = 0;
      while (bit(low) == 0) ++low;
      int32_t value = 0;
      for (int32_t j = i; j >= low; --j) value = (value << 1) | bit(j);
      out.d[low] = static_cast<int8_t>(value);
      i = low - 1;
    }
  }

  static bool HasNegative(const Digits& digits) {
    for (int32_t j = 0; j < digits.count; ++j) {
      if (digits.d[j] < 0) return true;
    }
    return false;
  }

  // table[start], table[start + 2], ... = x, x^3, x^5, ... in Montgomery
  // form, for x given as words.
  static void FillHalf(const typename M::Context& ctx, const uint32_t* x, u64 (*table)[kLimbs], int start,
                       int entries) {
    u64 sq[kLimbs];
    limbs::Load(table[start], x, kValueWords);
    Limbs::Sqr(sq, table[start], ctx.m, ctx.m0inv);
    for (int i = start + 2; i < entries; i += 2) Limbs::Mul(table[i], table[i - 2], sq, ctx.m, ctx.m0inv);
    SecureWipe(sq, sizeof sq);
  }

  // The table entry of a nonzero digit.
  static const u64* EntryOf(const u64 (*table)[kLimbs], int32_t d) { return d > 0 ? table[d] : table[-d - 1]; }

  // r = a^e mod m for the digits of e in s.digits; `exponent` is e itself,
  // recoded anew when a has no inverse. A zero exponent gives 1.
  static void Run(const Ring& ring, const T& a, Scratch& s, const uint32_t* exponent, T& r) {
    const Digits& digits = s.digits;
    if (digits.count == 0) {
      M::PlainOne(r);
      return;
    }
    auto& table = s.table;
    alignas(16) uint32_t x[kWords];
    alignas(16) uint32_t acc[kWords];
    const typename M::Context ctx(ring);
    M::EnterPublic(ring, ctx, a, x);
    const int entries = 1 << (digits.width - 1);
    FillHalf(ctx, x, table, 1, entries);

    const Digits* use = &digits;
    Digits& positive = s.positive;
    if (HasNegative(digits)) {
      T inverse;
      const bool invertible = (ring.m.w[0] & 1u) != 0 ? ring.InvertOdd(a, inverse) : ring.Invert(a, inverse);
      if (invertible) {
        M::EnterPublic(ring, ctx, inverse, x);
        FillHalf(ctx, x, table, 0, entries);
      } else {
        RecodeUnsigned(exponent, digits.width, positive);
        use = &positive;
      }
    }

    // From the highest nonzero digit's entry, then a square per digit and a
    // product per nonzero digit.
    int32_t j = use->count - 1;
    while (j >= 0 && use->d[j] == 0) --j;
    if (j < 0) {
      M::PlainOne(r);
      return;
    }
    u64 power[kLimbs];
    std::memcpy(power, EntryOf(table, use->d[j]), sizeof power);
    for (--j; j >= 0; --j) {
      Limbs::Sqr(power, power, ctx.m, ctx.m0inv);
      if (use->d[j] != 0) Limbs::Mul(power, power, EntryOf(table, use->d[j]), ctx.m, ctx.m0inv);
    }
    limbs::Store(acc, power, kValueWords);
    acc[kValueWords] = 0;
    M::Leave(ctx, acc, r);
    SecureWipe(power, sizeof power);
    SecureWipe(acc, sizeof acc);
  }

  // The digits stored at construction; the stored exponent for the unsigned
  // recoding. Without scratch memory the bitwise loop gives the same power.
  static void PowFixed(const Ring& ring, const T& a, T& r) {
    if (!ring.IsUsable()) {
      Words::Clear(r);
      return;
    }
    TWipedScratch<Scratch> s;
    if (!s) {
      TMontExp<Ring>::Pow(ring, a, ring.exponent, r);
      return;
    }
    s->digits.count = ring.expDigitCount;
    std::memcpy(s->digits.d, ring.expDigits, sizeof(int8_t) * static_cast<size_t>(s->digits.count));
    s->digits.width = WidthOf(s->digits);
    Run(ring, a, *s, ring.exponent, r);
  }

  // e recoded into the call's own digits; the stored ones are left alone.
  static void Pow(const Ring& ring, const T& a, const E& e, T& r) {
    if (!ring.IsUsable()) {
      Words::Clear(r);
      return;
    }
    TWipedScratch<Scratch> s;
    if (!s) {
      TMontExp<Ring>::Pow(ring, a, e, r);
      return;
    }
    alignas(16) uint32_t exp[kWords];
    std::memcpy(exp, e.w, sizeof exp);
    s->digits.width = SignedWindowWidth(Words::TopBit(exp) + 1, kWidth);
    Words::ToWNAF(s->digits.width, exp, s->digits.d, &s->digits.count);
    Run(ring, a, *s, exp, r);
    SecureWipe(exp, sizeof exp);
  }
};

// r = a^exponent mod m with the digits recoded at construction.
template <class Ring>
void MontWindowPowFixed(const Ring& ring, const typename TMontWindowExp<Ring>::T& a,
                        typename TMontWindowExp<Ring>::T& r) {
  TMontWindowExp<Ring>::PowFixed(ring, a, r);
}

// r = a^e mod m with e recoded on entry.
template <class Ring>
void MontWindowPow(const Ring& ring, const typename TMontWindowExp<Ring>::T& a,
                   const typename TMontWindowExp<Ring>::E& e, typename TMontWindowExp<Ring>::T& r) {
  TMontWindowExp<Ring>::Pow(ring, a, e, r);
}

}  // namespace cryptolib
