// The moduli each curve-field instance is built for: field primes and group
// orders of the FIPS 186-3, SEC 2 and RFC 5639 curves as OpenSSL holds them,
// the DSTU 4145 group orders of the standards file, and the RFC 7748 and
// RFC 8032 primes and orders.
#pragma once

#include <gmpxx.h>

#include <string>
#include <vector>

namespace cryptolib::test {

struct CurveModulus {
  std::string name;
  mpz_class value;
};

// The moduli of the instance of `bits` bits over the reducer named as in
// CurveFieldMaker; empty when the row is unknown.
std::vector<CurveModulus> CurveModuliFor(int bits, const std::string& reducer);

}  // namespace cryptolib::test
