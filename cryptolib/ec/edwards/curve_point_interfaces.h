// The folder ec/edwards: what the Edwards and Montgomery curves over GF(p) share:
// point interfaces (this header), affine and projective points, the curve
// equation and parameter bases, and the limb arithmetic of Edwards25519, Ed448
// and the Montgomery ladder. Used by dstu9041, rfc7748 and rfc8032; relies on ec,
// rings, bignum and common.
//
// The point interfaces of the Edwards and Montgomery curves over GF(p), and
// the word tests their points and curve equations share.
//
// Affine points cross the interface as little-endian coordinate bytes; the
// projective ones only say whether they are the neutral element. Edwards
// points (IAEdCPoint) and Montgomery points (IAMCPoint) are types of their
// own, so that a point of one family never passes for a point of the other.
#pragma once

#include <cstdint>
#include <ostream>

namespace cryptolib {

// Affine points, as the public-key and parameter code sees them: both
// coordinates (x and y, or u and v) as little-endian bytes. Family only
// keeps the families' point types apart.
template <class Family>
class IAffineCurvePoint {
 public:
  virtual IAffineCurvePoint& SetInfinity() = 0;
  virtual void Clear() = 0;
  virtual bool IsInfinity() const = 0;
  virtual int32_t GetEncoded(uint8_t* out, uint32_t* length, uint8_t prefix) const = 0;
  virtual int32_t GetCoordinates(uint8_t* x, uint32_t* xLength, uint8_t* y, uint32_t* yLength) const = 0;
  virtual int32_t SetEncoded(const uint8_t* in, uint32_t length, uint8_t prefix) = 0;
  virtual int32_t SetCoordinates(const uint8_t* x, uint32_t xLength, const uint8_t* y, uint32_t yLength) = 0;
  virtual uint32_t GetForm() const = 0;
  virtual IAffineCurvePoint& SetUncompressed() = 0;
  virtual std::ostream& Print(std::ostream& out) const = 0;
  // False for a point of another class or size: never throws.
  virtual bool IsEqual(const IAffineCurvePoint& other) const = 0;

 protected:
  ~IAffineCurvePoint() = default;
};

template <class Family>
class IProjectiveCurvePoint {
 public:
  virtual IProjectiveCurvePoint& SetInfinity() = 0;
  virtual bool IsInfinity() const = 0;

 protected:
  ~IProjectiveCurvePoint() = default;
};

// Which point a family's points take for the neutral element (the
// projective forms are in projective_fp_point.h):
//   kEdwardsX    (x, y) = (1, 0)   x^2 + a y^2 = 1 + d x^2 y^2
//   kEdwardsY    (x, y) = (0, 1)   a x^2 + y^2 = 1 + d x^2 y^2
//   kAtInfinity  the point at infinity, written (0, 1), no curve point
enum class ENeutralPoint { kEdwardsX, kEdwardsY, kAtInfinity };

struct SEdwardsCurvePoints;
struct SMontgomeryCurvePoints;

// Edwards-curve points.
using IAEdCPoint = IAffineCurvePoint<SEdwardsCurvePoints>;
using IPEdCPoint = IProjectiveCurvePoint<SEdwardsCurvePoints>;
// Montgomery-curve points (u, v).
using IAMCPoint = IAffineCurvePoint<SMontgomeryCurvePoints>;
using IPMCPoint = IProjectiveCurvePoint<SMontgomeryCurvePoints>;

// Tests on the W low words of a coordinate, without a branch on their values.
namespace ed_detail {

template <int W>
inline bool IsWordOne(const uint32_t* a) {
  uint32_t rest = a[0] ^ 1u;
  for (int i = 1; i < W; ++i) rest |= a[i];
  return rest == 0;
}

template <int W>
inline bool IsZero(const uint32_t* a) {
  uint32_t any = 0;
  for (int i = 0; i < W; ++i) any |= a[i];
  return any == 0;
}

template <int W>
inline bool Equal(const uint32_t* a, const uint32_t* b) {
  uint32_t diff = 0;
  for (int i = 0; i < W; ++i) diff |= a[i] ^ b[i];
  return diff == 0;
}

}  // namespace ed_detail

}  // namespace cryptolib
