// GMP as the oracle for the fixed-size number kernels: conversions between
// word arrays and mpz_class, and seeded random operands with the shapes that
// break carries (zero words, all-ones words, short values).
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <random>
#include <vector>

#include "tests/support/test_seed.h"

namespace cryptolib::test {

using Words = std::vector<uint32_t>;

inline mpz_class ToMpz(const uint32_t* w, int count) {
  mpz_class z;
  mpz_import(z.get_mpz_t(), static_cast<size_t>(count), -1, sizeof(uint32_t), 0, 0, w);
  return z;
}

inline mpz_class ToMpz(const Words& w) { return ToMpz(w.data(), static_cast<int>(w.size())); }

// z mod 2^(32 count) as count words.
inline Words FromMpz(const mpz_class& z, int count) {
  mpz_class low;
  mpz_fdiv_r_2exp(low.get_mpz_t(), z.get_mpz_t(), 32u * static_cast<unsigned>(count));
  Words w(static_cast<size_t>(count), 0);
  size_t written = 0;
  mpz_export(w.data(), &written, -1, sizeof(uint32_t), 0, 0, low.get_mpz_t());
  return w;
}

inline mpz_class PowerOfTwo(unsigned bits) {
  mpz_class z;
  mpz_ui_pow_ui(z.get_mpz_t(), 2, bits);
  return z;
}

class OperandSource {
 public:
  // The salt picks one of the run seed's streams.
  explicit OperandSource(uint64_t salt) : gen_(vytest::SeedFor(salt)) {}

  uint32_t Word() { return static_cast<uint32_t>(gen_()); }
  uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(gen_() % bound); }

  // `count` words of which only the low `valueWords` may be nonzero; the value
  // is cut to a random length now and then, and its words are random, zero or
  // all ones in varying proportions.
  Words Number(int count, int valueWords) {
    Words w(static_cast<size_t>(count), 0);
    const uint32_t shape = Below(8);
    int used = valueWords;
    if (shape == 0) used = 1 + static_cast<int>(Below(static_cast<uint32_t>(valueWords)));
    for (int i = 0; i < used; ++i) {
      switch (shape) {
        case 1: w[i] = Below(4) == 0 ? Word() : 0xFFFFFFFFu; break;
        case 2: w[i] = Below(4) == 0 ? Word() : 0u; break;
        case 3: w[i] = Below(2) ? 0xFFFFFFFFu : 0u; break;
        default: w[i] = Word(); break;
      }
    }
    return w;
  }

  Words Full(int count) { return Number(count, count); }

 private:
  std::mt19937_64 gen_;
};

}  // namespace cryptolib::test
