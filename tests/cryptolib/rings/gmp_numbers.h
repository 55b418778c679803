// GMP as the oracle for the rings and fields: conversions between number
// objects and mpz_class, and seeded random moduli and operands.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "tests/support/test_seed.h"

namespace cryptolib::test {

inline mpz_class ToMpz(const uint32_t* w, int count) {
  mpz_class z;
  mpz_import(z.get_mpz_t(), static_cast<size_t>(count), -1, sizeof(uint32_t), 0, 0, w);
  return z;
}

// The low `count` words of x as a number.
template <class Num>
mpz_class Value(const Num& x, int count = Num::kWords) {
  return ToMpz(x.w, count);
}

// A number object holding z (which must fit); every other word zero.
template <class Num>
Num Make(const mpz_class& z) {
  Num n;
  std::memset(&n, 0, sizeof n);
  size_t written = 0;
  mpz_export(n.w, &written, -1, sizeof(uint32_t), 0, 0, z.get_mpz_t());
  return n;
}

inline mpz_class Pow2(unsigned bits) {
  mpz_class z;
  mpz_ui_pow_ui(z.get_mpz_t(), 2, bits);
  return z;
}

class RandomNumbers {
 public:
  // The salt picks one of the run seed's streams.
  explicit RandomNumbers(uint64_t salt) {
    gmp_randinit_mt(state_);
    gmp_randseed_ui(state_, vytest::SeedFor(salt));
  }
  ~RandomNumbers() { gmp_randclear(state_); }
  RandomNumbers(const RandomNumbers&) = delete;
  RandomNumbers& operator=(const RandomNumbers&) = delete;

  // Uniform in [0, bound).
  mpz_class Below(const mpz_class& bound) {
    mpz_class z;
    mpz_urandomm(z.get_mpz_t(), state_, bound.get_mpz_t());
    return z;
  }
  // Exactly `bits` bits long (top bit set).
  mpz_class Bits(unsigned bits) {
    mpz_class z;
    mpz_urandomb(z.get_mpz_t(), state_, bits);
    mpz_setbit(z.get_mpz_t(), bits - 1);
    return z;
  }
  mpz_class OddBits(unsigned bits) {
    mpz_class z = Bits(bits);
    mpz_setbit(z.get_mpz_t(), 0);
    return z;
  }
  // Long runs of ones and zeros: the shapes that stress carries.
  mpz_class SparseBits(unsigned bits) {
    mpz_class z;
    mpz_rrandomb(z.get_mpz_t(), state_, bits);
    mpz_setbit(z.get_mpz_t(), bits - 1);
    return z;
  }
  mpz_class Prime(unsigned bits) {
    for (;;) {
      mpz_class z = Bits(bits);
      mpz_nextprime(z.get_mpz_t(), z.get_mpz_t());
      if (mpz_sizeinbase(z.get_mpz_t(), 2) == bits) return z;
    }
  }
  unsigned Uint(unsigned bound) { return static_cast<unsigned>(gmp_urandomm_ui(state_, bound)); }

 private:
  gmp_randstate_t state_;
};

}  // namespace cryptolib::test
