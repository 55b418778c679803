// Irreducibility of a field polynomial given at run time (explicit curve
// parameters), by Rabin's test for a prime degree.
#pragma once

#include <memory>

#include "cryptolib/f2m/big_poly.h"
#include "cryptolib/f2m/f2m_field.h"
#include "cryptolib/f2m/f2m_field_instances.h"

namespace cryptolib {

// For a prime degree m: f is irreducible exactly when t^(2^m) = t modulo f
// and f has no root in GF(2) (Rabin's test).
template <int m>
bool IsIrreducible(const TBigPoly<m>& f) {
  using Words = typename TBigPoly<m>::Words;
  if ((f.w[0] & 1u) == 0) return false;  // f(0) = 0
  int weight = 0;
  for (int i = 0; i < TBigPoly<m>::kWords; ++i) weight += __builtin_popcount(f.w[i]);
  if (weight % 2 == 0) return false;  // f(1) = 0
  std::unique_ptr<TF2mFieldOf<m, 255>> field(new TF2mFieldOf<m, 255>(f.w));
  if (field == nullptr || !field->IsUsable()) return false;
  TBigPoly<m> t{}, power{};
  t.w[0] = 2;
  Words::Copy(power, t);
  for (int i = 0; i < m; ++i) field->Sqr(power, power);
  return Words::Equal(power, t);
}

}  // namespace cryptolib
