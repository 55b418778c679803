// The binary fields of the typed suites behind the ring checks' adapter
// (RingSlots): elements go in and out as numbers whose bits are the
// polynomial's coefficients, so the suites' bodies are compiled once.
//
// Adapter pattern: FieldCaseOf<M, K>() describes one field type and builds it
// behind RingSlots; the cases are listed by size group in the
// field_cases_*.cpp files, each its own translation unit, and a suite takes
// them from F2mFieldCases(). A new check is a TEST_P over F2mFieldCase.
#pragma once

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cryptolib/f2m/field_cases.h"
#include "cryptolib/rings/checks/ring_slots.h"

namespace cryptolib::f2m::test {

using cryptolib::test::Pow2;
using cryptolib::test::RingSlots;
// The register names the field suites write their slot calls with.
inline constexpr RingSlots::Reg A = RingSlots::kA, B = RingSlots::kB, R = RingSlots::kR, T = RingSlots::kT;

struct F2mFieldCase {
  int m = 0;
  int k = 0;
  std::string name;
  Gf2mPolynomial polynomial;  // the standard polynomial of the degree
  // The field over f (W words); nullptr when the factory refuses it. Plain
  // functions: a std::function would instantiate its machinery once for
  // each of the many field types.
  std::unique_ptr<RingSlots> (*makeOver)(const std::vector<uint32_t>& f) = nullptr;
  // The element type's ClearBitsAbove on a whole element object's words.
  void (*clearBitsAbove)(std::vector<uint32_t>& words, uint32_t b) = nullptr;

  int words = 0;         // W
  int storageWords = 0;  // words of a whole element object

  std::unique_ptr<RingSlots> Make() const { return makeOver(polynomial.Words(words)); }
};

template <int M, int K>
F2mFieldCase FieldCaseOf() {
  using Case = FieldCase<M, K>;
  using E = typename Case::Element;
  F2mFieldCase out;
  out.m = M;
  out.k = K;
  out.name = "m" + std::to_string(M) + "k" + std::to_string(K);
  out.polynomial = Case::Polynomial();
  out.words = E::kWords;
  out.storageWords = E::kStorageWords;
  out.makeOver = [](const std::vector<uint32_t>& f) -> std::unique_ptr<RingSlots> {
    std::shared_ptr<typename Case::IFieldType> field;
    EXPECT_EQ(kOk, (CreateF2mField<M, K>(f.data(), field)));
    if (!field) return nullptr;
    return std::make_unique<cryptolib::test::RingSlotsOf<typename Case::IFieldType>>(std::move(field), true);
  };
  out.clearBitsAbove = [](std::vector<uint32_t>& words, uint32_t b) {
    words.resize(E::kStorageWords);
    E::ClearBitsAbove(words.data(), b);
  };
  return out;
}

// Every field type, smallest degree first; the run-time kind only when asked.
std::vector<F2mFieldCase> F2mFieldCases(bool runtimeOnly = false);
std::string F2mFieldCaseName(const ::testing::TestParamInfo<F2mFieldCase>& info);
inline void PrintTo(const F2mFieldCase& c, std::ostream* os) { *os << c.name; }

// Numbers as polynomials: to and from OpenSSL, and random elements.
BnPtr ToBn(const mpz_class& z);
mpz_class FromBn(const BIGNUM* b);
mpz_class FromWords(const std::vector<uint32_t>& words);
// A uniformly random element of degree below m.
mpz_class RandomPoly(int m);
// Word i of z.
uint32_t WordOf(const mpz_class& z, int i);

}  // namespace cryptolib::f2m::test
