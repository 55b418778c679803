// The checks of explicit curve parameters that come before any object is
// built over them (SEC 1, 3.1.1.2.1): the field (p an odd probable prime of
// the curve's size, or f of degree m, the standard one or irreducible), the
// coefficients below p (or of degree below m) on a nonsingular curve, n a
// probable prime that fits the order field, and h n within the Hasse interval
// of the field size. The base point is checked once the curve exists.
#pragma once

#include <cstdint>

#include "cryptolib/common/status.h"
#include "cryptolib/ec/curve_order_checks.h"
#include "cryptolib/ecparams/curve_domain.h"
#include "cryptolib/f2m/irreducibility.h"

namespace cryptolib {

// Which coefficients a prime-field shape has.
enum class CurveShape { kSmallA, kElementA, kKoblitz };

// d of a curve over GF(p), p of fieldBits bits; standardPrime, when given,
// is the only p allowed (a field that reduces by that prime alone). The
// order must also fit the order field of N bits. 0 or kBadValue.
template <int N>
int32_t CheckPrimeDomain(const TCurveDomain<N, TBigNum<N>>& d, CurveShape shape, int fieldBits,
                         const TBigNum<N>* standardPrime) {
  using namespace curve_checks;
  constexpr int W = TBigNum<N>::kWords;
  BnCtx ctx(BN_CTX_new());
  Bn p = FromWords(d.modulus.w, W), n = FromWords(d.n.w, W), b = FromWords(d.b.w, W);
  Bn a = FromWords(d.aElement.w, W), t(BN_new()), u(BN_new());
  if (!ctx || !p || !n || !b || !a || !t || !u) return kNotCreated;
  if (standardPrime != nullptr && TBigNum<N>::Compare(d.modulus.w, standardPrime->w) != 0) return kBadValue;
  if (BN_num_bits(p.get()) != fieldBits || !BN_is_odd(p.get()) || !IsProbablePrime(p.get(), ctx.get()))
    return kBadValue;
  // The coefficients as numbers below p.
  switch (shape) {
    case CurveShape::kSmallA:
      if (!BN_set_word(a.get(), static_cast<BN_ULONG>(d.a < 0 ? -static_cast<int64_t>(d.a) : d.a))) return kNotCreated;
      if (d.a < 0 && !BN_sub(a.get(), p.get(), a.get())) return kNotCreated;
      break;
    case CurveShape::kElementA:
      break;
    case CurveShape::kKoblitz:
      if (!BN_set_word(b.get(), d.bWord)) return kNotCreated;
      BN_zero(a.get());
      break;
  }
  if (BN_is_negative(a.get()) || BN_cmp(a.get(), p.get()) >= 0 || BN_cmp(b.get(), p.get()) >= 0) return kBadValue;
  // 4 a^3 + 27 b^2 != 0 (mod p).
  if (!BN_mod_sqr(t.get(), a.get(), p.get(), ctx.get()) || !BN_mod_mul(t.get(), t.get(), a.get(), p.get(), ctx.get()) ||
      !BN_mul_word(t.get(), 4) || !BN_mod_sqr(u.get(), b.get(), p.get(), ctx.get()) || !BN_mul_word(u.get(), 27) ||
      !BN_mod_add(t.get(), t.get(), u.get(), p.get(), ctx.get()))
    return kNotCreated;
  if (BN_is_zero(t.get())) return kBadValue;
  const int maxOrderBits = fieldBits + 1 < N ? fieldBits + 1 : N;
  return OrderFits(n.get(), d.h, maxOrderBits, p.get(), ctx.get()) ? kOk : kBadValue;
}

// d of a curve over GF(2^m) = GF(2)[t]/f: f of degree m, the standard
// polynomial when one is given, else irreducible; a 0 or 1; b not 0 and of
// degree below m. 0 or kBadValue.
template <int m>
int32_t CheckBinaryDomain(const TCurveDomain<m, TBigPoly<m>>& d, const TBigPoly<m>* standardPolynomial) {
  using namespace curve_checks;
  using Words = typename TBigPoly<m>::Words;
  constexpr int W = TBigPoly<m>::kWords;
  if (Words::Degree(d.modulus.w, W) != m) return kBadValue;
  if (standardPolynomial != nullptr ? !Words::Equal(d.modulus.w, standardPolynomial->w) : !IsIrreducible<m>(d.modulus))
    return kBadValue;
  if ((d.a != 0 && d.a != 1) || Words::IsZero(d.b.w) || Words::Degree(d.b.w, W) >= m) return kBadValue;
  BnCtx ctx(BN_CTX_new());
  Bn n = FromWords(d.n.w, TBigNum<m>::kWords), q(BN_new());
  if (!ctx || !n || !q || !BN_set_bit(q.get(), m)) return kNotCreated;
  return OrderFits(n.get(), d.h, m, q.get(), ctx.get()) ? kOk : kBadValue;
}

}  // namespace cryptolib
