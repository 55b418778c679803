// The primes that the folding reducers (Mersenne and generalised Mersenne)
// are written for, as W little-endian words summed from signed powers of
// two. A folding reducer compares its modulus with its prime and refuses any
// other: its folds are correct for that one prime only.
#pragma once

#include <cstdint>

namespace cryptolib {

struct TPowerTerm {
  int exponent;
  int sign;  // +1 or -1
};

template <int W>
struct TPrimeWords {
  uint32_t w[W] = {};

  // True when the W words of x are exactly these.
  bool Matches(const uint32_t* x) const {
    uint32_t diff = 0;
    for (int i = 0; i < W; ++i) diff |= x[i] ^ w[i];
    return diff == 0;
  }
};

// sum(sign * 2^exponent) over the terms, modulo 2^(32W).
template <int W, int Count>
constexpr TPrimeWords<W> PrimeFromPowers(const TPowerTerm (&terms)[Count]) {
  TPrimeWords<W> p{};
  for (const TPowerTerm& term : terms) {
    int i = term.exponent / 32;
    uint64_t carry = uint64_t(1) << (term.exponent % 32);
    for (; i < W && carry != 0; ++i) {
      const uint64_t t = term.sign > 0 ? uint64_t(p.w[i]) + carry : uint64_t(p.w[i]) - carry;
      p.w[i] = static_cast<uint32_t>(t);
      carry = term.sign > 0 ? t >> 32 : (t >> 63) & 1u;
    }
  }
  return p;
}

// The prime of TMersenneReducer<N, 0>: the FIPS 186-3 prime of N bits.
template <int N>
constexpr auto NistPrime() {
  constexpr int W = (N + 31) / 32 + 1;
  if constexpr (N == 192) {
    return PrimeFromPowers<W>({{192, 1}, {64, -1}, {0, -1}});
  } else if constexpr (N == 224) {
    return PrimeFromPowers<W>({{224, 1}, {96, -1}, {0, 1}});
  } else if constexpr (N == 256) {
    return PrimeFromPowers<W>({{256, 1}, {224, -1}, {192, 1}, {96, 1}, {0, -1}});
  } else if constexpr (N == 384) {
    return PrimeFromPowers<W>({{384, 1}, {128, -1}, {96, -1}, {32, 1}, {0, -1}});
  } else {
    static_assert(N == 521, "no FIPS 186-3 prime of this size");
    return PrimeFromPowers<W>({{521, 1}, {0, -1}});
  }
}

}  // namespace cryptolib
