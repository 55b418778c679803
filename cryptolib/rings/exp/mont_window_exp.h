// Exponentiation of the precomputing Montgomery rings over sliding-window
// digits: the odd powers of the base in a table, one Montgomery square per
// exponent bit and one product per window, all on 64-bit limbs from the
// table's first entry to the last product. The table and the digits live
// in heap scratch of the call (about 150 KB at 16384 bits, more than an
// OpenMP worker's stack), wiped when the call ends, so one ring can serve
// several threads at once.
//
// Unsigned windows rather than signed ones: a signed recoding of width w
// needs as many table entries and products as an unsigned one of width
// w + 1, and the inverse of the base besides, whose cost (a quarter of a
// 2048-bit power) no digit saves. Any base, invertible or not, takes the
// same path.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/wiped_scratch.h"
#include "cryptolib/rings/exp/mont_exp.h"
#include "cryptolib/rings/exp/mont_kernels.h"

namespace cryptolib {

// The window width for an exponent of `bits` bits, at most maxWidth: the
// fewest Montgomery products, counting 2^(w-2) table entries (the odd
// digits below 2^(w-1)) and one product per window, about one window in w
// bits.
inline int32_t WindowWidth(int32_t bits, int32_t maxWidth) {
  int32_t best = 2;
  double bestCost = 1e300;
  for (int32_t w = 2; w <= maxWidth; ++w) {
    const double cost = (1 << (w - 2)) + bits / static_cast<double>(w);
    if (cost < bestCost) {
      bestCost = cost;
      best = w;
    }
  }
  return best;
}

// The exponent e (top its highest set bit, -1 for 0) as odd digits below
// 2^(width-1) taken from the top down, each window ending on a set bit:
// digit j weighs 2^j, the others are 0. Writes top + 1 digits and returns
// that count.
inline int32_t RecodeWindowDigits(const uint32_t* e, int32_t top, int32_t width, int8_t* digits) {
  auto bit = [e](int32_t i) { return static_cast<int32_t>((e[i / 32] >> (i % 32)) & 1u); };
  std::memset(digits, 0, static_cast<size_t>(top + 1));
  for (int32_t i = top; i >= 0;) {
    if (bit(i) == 0) {
      --i;
      continue;
    }
    int32_t low = std::max(i - (width - 2), 0);
    while (bit(low) == 0) ++low;
    int32_t value = 0;
    for (int32_t j = i; j >= low; --j) value = (value << 1) | bit(j);
    digits[low] = static_cast<int8_t>(value);
    i = low - 1;
  }
  return top + 1;
}

// The window tables and the digit loop read nothing of the ring but the
// context: one body per size and window width (Kernels is the size's
// TMontSizeKernels).
template <class Kernels, int32_t Width>
struct TMontWindowKernels {
  static constexpr int kWords = Kernels::kWords;
  static constexpr int kValueWords = Kernels::kValueWords;
  static constexpr int kLimbs = Kernels::kLimbs;
  using Limbs = typename Kernels::Limbs;
  using u64 = limbs::u64;
  // The widest window: table[i] = x^(2i+1) for the odd digits below
  // 2^(Width-1).
  static constexpr int kEntries = 1 << (Width - 2);
  // One digit per exponent bit.
  static constexpr int kMaxDigits = 32 * kWords;

  struct Digits {
    int8_t d[kMaxDigits];
    int32_t count;
    int32_t width;  // every digit is odd and below 2^(width-1), or 0
  };

  // The narrowest width holding every digit.
  static int32_t WidthOf(const Digits& digits) {
    int32_t largest = 1;
    for (int32_t j = 0; j < digits.count; ++j) largest = std::max(largest, int32_t{digits.d[j]});
    int32_t w = 2;
    while ((1 << (w - 1)) <= largest) ++w;
    return w;
  }

  // The working memory of one call.
  struct Scratch {
    alignas(64) u64 table[kEntries][kLimbs];
    Digits digits;
  };

  // table[0 .. entries) = x, x^3, x^5, ... in Montgomery form, for x given
  // as words.
  static void FillOddPowers(const typename Kernels::Context& ctx, const uint32_t* x, u64 (*table)[kLimbs],
                            int entries) {
    limbs::Load(table[0], x, kValueWords);
    if (entries == 1) return;
    u64 sq[kLimbs];
    Limbs::Sqr(sq, table[0], ctx.m, ctx.m0inv);
    for (int i = 1; i < entries; ++i) Limbs::Mul(table[i], table[i - 1], sq, ctx.m, ctx.m0inv);
    SecureWipe(sq, sizeof sq);
  }

  // The table entry of a nonzero digit.
  static const u64* EntryOf(const u64 (*table)[kLimbs], int32_t d) { return table[(d - 1) / 2]; }

  // r = x^e R^-1 mod m for the Montgomery base x and the digits of e in
  // s.digits, from the highest nonzero one, j.
  static void RunDigits(const typename Kernels::Context& ctx, const uint32_t* x, Scratch& s, int32_t j, uint32_t* r) {
    const Digits& digits = s.digits;
    auto& table = s.table;
    FillOddPowers(ctx, x, table, 1 << (digits.width - 2));

    // From the highest nonzero digit's entry, then a square per digit and a
    // product per nonzero digit.
    alignas(16) uint32_t acc[kWords];
    u64 power[kLimbs];
    std::memcpy(power, EntryOf(table, digits.d[j]), sizeof power);
    for (--j; j >= 0; --j) {
      Limbs::Sqr(power, power, ctx.m, ctx.m0inv);
      if (digits.d[j] != 0) Limbs::Mul(power, power, EntryOf(table, digits.d[j]), ctx.m, ctx.m0inv);
    }
    limbs::Store(acc, power, kValueWords);
    acc[kValueWords] = 0;
    Kernels::Leave(ctx, acc, r);
    SecureWipe(power, sizeof power);
    SecureWipe(acc, sizeof acc);
  }
};

template <class Ring>
struct TMontWindowExp {
  using M = TMontgomery<Ring>;
  using T = typename M::T;
  using E = typename TRingTypes<Ring>::Exponent;
  static constexpr int kWords = M::kWords;
  // The widest window of the ring.
  static constexpr int32_t kWidth = Ring::kWindow;
  using K = TMontWindowKernels<typename M::Kernels, kWidth>;
  using Digits = typename K::Digits;
  using Scratch = typename K::Scratch;
  using Words = TWordKernels<kWords>;

  static int32_t WidthOf(const Digits& digits) { return K::WidthOf(digits); }

  // r = a^e mod m for the digits of e in s.digits. A zero exponent gives 1.
  static void Run(const Ring& ring, const T& a, Scratch& s, T& r) {
    const Digits& digits = s.digits;
    int32_t j = digits.count - 1;
    while (j >= 0 && digits.d[j] == 0) --j;
    if (j < 0) {
      M::PlainOne(r);
      return;
    }
    alignas(16) uint32_t x[kWords];
    const typename M::Context ctx(ring);
    M::EnterPublic(ring, ctx, a, x);
    K::RunDigits(ctx, x, s, j, r.w);
  }

  // The digits stored at construction. Without scratch memory the bitwise
  // loop gives the same power.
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
    Run(ring, a, *s, r);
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
    const int32_t top = Words::TopBit(exp);
    s->digits.width = WindowWidth(top + 1, kWidth);
    s->digits.count = RecodeWindowDigits(exp, top, s->digits.width, s->digits.d);
    Run(ring, a, *s, r);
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
