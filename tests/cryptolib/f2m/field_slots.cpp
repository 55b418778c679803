/*
 * Merges the per-size case lists into the one list a parameterised suite takes, and converts
 * polynomials between mpz_class, OpenSSL numbers and 32-bit words. Bit i of a number is the
 * coefficient of x^i in each form.
 */
#include "cryptolib/f2m/field_slots.h"
#include "tests/support/bn_gmp.h"

namespace cryptolib::f2m::test {

// The size groups, each listed in its own field_cases_*.cpp.
std::vector<F2mFieldCase> F2mFieldCasesSmall();
std::vector<F2mFieldCase> F2mFieldCasesMedium();
std::vector<F2mFieldCase> F2mFieldCasesLarge();
std::vector<F2mFieldCase> F2mFieldCasesMacMode();

std::vector<F2mFieldCase> F2mFieldCases(bool runtimeOnly) {
  std::vector<F2mFieldCase> out;
  for (auto group : {&F2mFieldCasesMacMode, &F2mFieldCasesSmall, &F2mFieldCasesMedium, &F2mFieldCasesLarge}) {
    // The vector returned by group() lives until the inner loop ends, so its cases can be moved
    // out.
    for (F2mFieldCase& c : group()) {
      if (!runtimeOnly || c.k == kRuntimePolynomial) out.push_back(std::move(c));
    }
  }
  return out;
}

std::string F2mFieldCaseName(const ::testing::TestParamInfo<F2mFieldCase>& info) { return info.param.name; }

BnPtr ToBn(const mpz_class& z) { return BnPtr(vytest::NewBnOfMpz(z)); }

mpz_class FromBn(const BIGNUM* b) { return vytest::MpzOfBn(b); }

mpz_class FromWords(const std::vector<uint32_t>& words) {
  mpz_class z;
  // Least significant word first, each word in the host's byte order.
  mpz_import(z.get_mpz_t(), words.size(), -1, sizeof(uint32_t), 0, 0, words.data());
  return z;
}

mpz_class RandomPoly(int m) {
  const mpz_class all = FromWords(RandomWords((m + 31) / 32));
  // For m = 163, six words give 192 random bits and the mask keeps the low 163.
  mpz_class mask;
  mpz_ui_pow_ui(mask.get_mpz_t(), 2, static_cast<unsigned long>(m));
  return all & (mask - 1);
}

uint32_t WordOf(const mpz_class& z, int i) {
  const mpz_class word = (z >> (32 * i)) & 0xFFFFFFFFu;
  return static_cast<uint32_t>(word.get_ui());
}

}  // namespace cryptolib::f2m::test
