// The prime-field instances of the curve sizes behind the checks' adapter:
// one maker per instance (size and reducer). The templates are instantiated
// in three size-group files; the checks themselves are compiled once.
#pragma once

#include <gmpxx.h>

#include <memory>
#include <string>
#include <vector>

#include "cryptolib/rings/checks/ring_slots.h"

namespace cryptolib::test {

struct LucasValues {
  mpz_class v, u;
};

struct CurveFieldMaker {
  int bits;             // the instance size n
  std::string reducer;  // "Barrett", "Mersenne" or "generalised Mersenne"
  // The field over p (the adapter owns it).
  std::unique_ptr<RingSlots> (*make)(const mpz_class& p);
  // a^-1 by the constant-time inversion, in a field over p.
  mpz_class (*inverseConstantTime)(const mpz_class& p, const mpz_class& a);
  // (V_k(P, Q), U_k(P, Q)) mod p by the field's Lucas sequence.
  LucasValues (*lucas)(const mpz_class& p, const mpz_class& P, const mpz_class& Q, const mpz_class& k);
};

std::vector<CurveFieldMaker> SmallCurveFields();   // 160 ... 233 bits
std::vector<CurveFieldMaker> MediumCurveFields();  // 255 ... 384 bits
std::vector<CurveFieldMaker> LargeCurveFields();   // 409 ... 571 bits

}  // namespace cryptolib::test
