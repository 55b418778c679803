// Import and validation of a public point over any Weierstrass curve, through
// the curve-equation interface, so that every key object (signature
// verifiers, key agreement, base-point replacement) refuses the same points:
//
//   - a coordinate outside the field (not below p, or of degree m or more),
//     or, when decoded, longer than the words the arithmetic reads;
//   - a point that does not satisfy the curve equation;
//   - the point at infinity;
//   - a point whose order does not divide n (points of small order from the
//     cofactor part of the curve: 2 and 4 on the binary curves).
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/common/status.h"
#include "cryptolib/ec/ec_point.h"
#include "cryptolib/rings/ifield.h"
#include "cryptolib/ec/elliptic_curve_equation.h"
#include "cryptolib/f2m/big_poly.h"

namespace cryptolib {

namespace ec_detail {

// Words of an element from `from` up to the last word a decoded coordinate
// can reach (IAECPoint::SetCoordinates takes up to C bytes) are all zero.
// The arithmetic reads only the value words; a longer input must not name
// the same point as a shorter one.
template <int N, class E>
bool DecodedTailZero(const E& x) {
  constexpr int kFrom = TPointElement<E>::kWords;
  constexpr int kTo = static_cast<int>((TAffineECPoint<N, E>::kC + 3) / 4);
  for (int i = kFrom; i < kTo; ++i)
    if (x.w[i] != 0) return false;
  return true;
}

// x is an element of GF(p): below p over its value words.
template <int N>
bool ElementInField(const TBigNum<N>& x, const IField<N, TBigNum<N>>& field) {
  return TBigNum<N>::Compare(x.w, field.GetModulus()->w) < 0;
}

// x is an element of GF(2^m): no bit at m or above in its value words and
// the spare word.
template <int m>
bool ElementInField(const TBigPoly<m>& x, const IField<m, TBigPoly<m>>&) {
  for (int i = m / 32 + 1; i < TBigPoly<m>::kWords; ++i)
    if (x.w[i] != 0) return false;
  return (x.w[m / 32] >> (m % 32)) == 0;
}

}  // namespace ec_detail

// Decodes a public point as IAECPoint::SetEncoded does (tagged = 1 reads a
// leading 2, 3 or 4 as the form byte) and, for a compressed or x-only form,
// recovers y with the curve's decompression. 0; the decoding's own status
// (kNullPointer, kBadLength); kPointRejected when a coordinate is longer than
// its value words or no point has that x. The result has form 4; q is
// unspecified after a failure.
template <int N, class E, class Family>
int32_t DecodePublicPoint(const uint8_t* data, uint32_t length, uint8_t tagged,
                          const IEllipticCurveEquation<N, E, Family>& curve, TAffineECPoint<N, E>& q) {
  if (data == nullptr) return kNullPointer;
  // Whole storage cleared: a decoding writes only the words its input reaches.
  std::memset(q.x.w, 0, sizeof q.x.w);
  std::memset(q.y.w, 0, sizeof q.y.w);
  const int32_t status = q.SetEncoded(data, length, tagged == 1 ? 1 : 0);
  if (status != kOk) return status;
  if (!ec_detail::DecodedTailZero<N>(q.x) || !ec_detail::DecodedTailZero<N>(q.y)) return kPointRejected;
  if (q.GetForm() == 4) return kOk;
  const E x = q.x;
  if (curve.Decompress(x, q, static_cast<int32_t>(q.GetForm())) != kOk) return kPointRejected;
  q.SetUncompressed();
  return kOk;
}

// 0 for a point of the subgroup of order n other than the point at infinity;
// kPointRejected for a coordinate outside the field or a point off the
// curve (the point at infinity, stored as (0, 0), included where (0, 0) does
// not satisfy the equation); kPublicKeyRejected for the point at infinity
// otherwise, or n*q not infinity.
// n is public: the order test may take time that depends on it.
template <int N, class E, class Family>
int32_t ValidatePublicPoint(const TAffineECPoint<N, E>& q, const IEllipticCurveEquation<N, E, Family>& curve,
                            const TBigNum<N>& n) {
  const auto& field = *curve.GetField();
  if (!ec_detail::ElementInField(q.x, field) || !ec_detail::ElementInField(q.y, field)) return kPointRejected;
  if (curve.CheckOnCurveAffine(q) != kOk) return kPointRejected;
  if (q.IsInfinity()) return kPublicKeyRejected;
  // n q = O exactly when (n - 1) q = -q. The product by n - 1 stays on the
  // curves' fast public path, whose result is finite for points of order n.
  TBigNum<N> nMinusOne = n;
  TBigNum<N>::SubWordAssign(nMinusOne.w, 1);
  TAffineECPoint<N, E> t, negated = q;
  curve.NegateAffine(negated);
  curve.MultiplyPublic(q, nMinusOne, t);
  return !t.IsInfinity() && t.IsEqual(negated) ? kOk : kPublicKeyRejected;
}

// Decoding, then validation: what a key object's SetPublicKey with its
// check does.
template <int N, class E, class Family>
int32_t ImportPublicPoint(const uint8_t* data, uint32_t length, uint8_t tagged,
                          const IEllipticCurveEquation<N, E, Family>& curve, const TBigNum<N>& n,
                          TAffineECPoint<N, E>& q) {
  const int32_t status = DecodePublicPoint(data, length, tagged, curve, q);
  if (status != kOk) return status;
  return ValidatePublicPoint(q, curve, n);
}

// The decoding and the validation of every curve size, compiled once in
// inst_public_point_validation.cpp rather than in each key-agreement,
// signature and parameter unit of that size.
#define VY_PUBLIC_POINT_PRIME_SIZES(X) X(160) X(192) X(224) X(256) X(320) X(384) X(512) X(521)
#define VY_PUBLIC_POINT_KOBLITZ_SIZES(X) X(192) X(225) X(256)
#define VY_PUBLIC_POINT_CHECKS(KW, N, E, Family)                                                             \
  KW template int32_t DecodePublicPoint<N, E<N>, Family>(const uint8_t*, uint32_t, uint8_t,                    \
                                                         const IEllipticCurveEquation<N, E<N>, Family>&,       \
                                                         TAffineECPoint<N, E<N>>&);                            \
  KW template int32_t ValidatePublicPoint<N, E<N>, Family>(const TAffineECPoint<N, E<N>>&,                     \
                                                           const IEllipticCurveEquation<N, E<N>, Family>&,     \
                                                           const TBigNum<N>&);
#define VY_PUBLIC_POINT_CHECKS_PRIME(KW, N) VY_PUBLIC_POINT_CHECKS(KW, N, TBigNum, void)
#define VY_PUBLIC_POINT_CHECKS_KOBLITZ(KW, N) VY_PUBLIC_POINT_CHECKS(KW, N, TBigNum, KoblitzCurveFamily)
#define VY_PUBLIC_POINT_CHECKS_BINARY(KW, N) VY_PUBLIC_POINT_CHECKS(KW, N, TBigPoly, void)
#define VY_EXTERN_PUBLIC_POINT_CHECKS_PRIME(N) VY_PUBLIC_POINT_CHECKS_PRIME(extern, N)
#define VY_EXTERN_PUBLIC_POINT_CHECKS_KOBLITZ(N) VY_PUBLIC_POINT_CHECKS_KOBLITZ(extern, N)
#define VY_EXTERN_PUBLIC_POINT_CHECKS_BINARY(N) VY_PUBLIC_POINT_CHECKS_BINARY(extern, N)
VY_PUBLIC_POINT_PRIME_SIZES(VY_EXTERN_PUBLIC_POINT_CHECKS_PRIME)
VY_PUBLIC_POINT_KOBLITZ_SIZES(VY_EXTERN_PUBLIC_POINT_CHECKS_KOBLITZ)
VY_EC_POINT_BINARY_SIZES(VY_EXTERN_PUBLIC_POINT_CHECKS_BINARY)
#undef VY_EXTERN_PUBLIC_POINT_CHECKS_PRIME
#undef VY_EXTERN_PUBLIC_POINT_CHECKS_KOBLITZ
#undef VY_EXTERN_PUBLIC_POINT_CHECKS_BINARY

}  // namespace cryptolib
