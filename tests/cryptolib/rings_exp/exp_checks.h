// Helpers of the exponentiation tests: ring construction, the GMP
// oracle, moduli with a known factor, and team sizes for the parallel
// back-ends.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "cryptolib/rings/gmp_numbers.h"
#include "tests/support/omp_team.h"
#include "cryptolib/rings/exp/mont_exp.h"
#include "cryptolib/rings/exp/mont_window_exp.h"
#include "cryptolib/rings/ring_instances.h"

namespace cryptolib::test {

template <class Ring>
using ElementOf = typename TRingTypes<Ring>::Element;
template <class Ring>
using ExponentOf = typename TRingTypes<Ring>::Exponent;
template <class Ring>
constexpr int kRingBits = TRingTypes<Ring>::kBits;

// The parallel back-ends and reducers run at every team size; the
// single-thread pair needs only one.
template <class Ring>
constexpr bool kRunsParallel =
    !std::is_same_v<ElementOf<Ring>, TLargeNum<kRingBits<Ring>>> ||
    !std::is_same_v<typename TRingTypes<Ring>::Reducer, TBarrettReducer<kRingBits<Ring>, ElementOf<Ring>>>;

template <class Ring>
std::unique_ptr<Ring> MakeRing(const mpz_class& m) {
  return std::unique_ptr<Ring>(new Ring(Make<ElementOf<Ring>>(m)));
}

template <class Ring>
std::unique_ptr<Ring> MakeRing(const mpz_class& m, const mpz_class& e) {
  return std::unique_ptr<Ring>(new Ring(Make<ElementOf<Ring>>(m), Make<ExponentOf<Ring>>(e)));
}

inline mpz_class PowMod(const mpz_class& a, const mpz_class& e, const mpz_class& m) {
  mpz_class r;
  mpz_powm(r.get_mpz_t(), a.get_mpz_t(), e.get_mpz_t(), m.get_mpz_t());
  return r;
}

// A modulus of exactly `bits` bits with a known odd prime factor: a real
// two-prime RSA modulus up to 2048 bits, above that a 512-bit prime times an
// odd cofactor (primes of thousands of bits take too long to find here).
struct FactoredModulus {
  mpz_class m;
  mpz_class factor;
};

inline FactoredModulus MakeModulus(RandomNumbers& rnd, unsigned bits) {
  FactoredModulus out;
  for (;;) {
    const unsigned half = bits <= 2048 ? bits / 2 : 512;
    out.factor = rnd.Prime(half);
    const mpz_class rest = bits <= 2048 ? rnd.Prime(bits - half) : rnd.OddBits(bits - half);
    out.m = out.factor * rest;
    if (mpz_sizeinbase(out.m.get_mpz_t(), 2) == bits) return out;
  }
}

// One modulus per size for the whole run: finding the primes is the slow part.
inline const FactoredModulus& SharedModulus(unsigned bits) {
  static std::mutex lock;
  static std::map<unsigned, FactoredModulus> cache;
  std::lock_guard<std::mutex> guard(lock);
  auto it = cache.find(bits);
  if (it == cache.end()) {
    RandomNumbers rnd(bits);
    it = cache.emplace(bits, MakeModulus(rnd, bits)).first;
  }
  return it->second;
}

// Team sizes to run a ring class at.
template <class Ring>
std::vector<int> TeamSizes() {
  if constexpr (kRunsParallel<Ring>) {
    return {1, 2, 8};
  } else {
    return {1};
  }
}

inline std::string Hex(const mpz_class& z) { return z.get_str(16).substr(0, 24); }

}  // namespace cryptolib::test
