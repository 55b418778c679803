// Affine and projective points of the RFC 8032 twisted Edwards curves
// a x^2 + y^2 = 1 + d x^2 y^2, whose neutral element is (x, y) = (0, 1).
//
// A point is a plain value: it knows no curve. Coordinates cross the
// interface as L = ceil(N/8) little-endian bytes each (32 for edwards25519,
// 56 for edwards448). Only SetInfinity and IsInfinity know the neutral
// element.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"
#include "cryptolib/dstu9041/ed_points.h"
#include "cryptolib/ec/point_bytes.h"

namespace cryptolib {

template <int N, class T>
class TRFC8032AffineEdCFpPoint final : public IAEdCPoint {
 public:
  static constexpr uint32_t kL = (N + 7) / 8;
  static constexpr int kCoordinateWords = T::kWords;
  // Unprefixed input longer than this is x and y in two halves.
  static constexpr uint32_t kSplitAbove = N == 255 ? 62 : 111;

  // 4 both coordinates; 2 or 3 y alone with the parity of x; 0 x alone.
  uint8_t form = 4;
  T x;
  T y;

  TRFC8032AffineEdCFpPoint() { SetInfinity(); }
  TRFC8032AffineEdCFpPoint(const TRFC8032AffineEdCFpPoint& other) : IAEdCPoint() { *this = other; }
  TRFC8032AffineEdCFpPoint& operator=(const TRFC8032AffineEdCFpPoint& other) {
    if (this != &other) {
      form = other.form;
      std::memcpy(x.w, other.x.w, sizeof(uint32_t) * kCoordinateWords);
      std::memcpy(y.w, other.y.w, sizeof(uint32_t) * kCoordinateWords);
    }
    return *this;
  }

  TRFC8032AffineEdCFpPoint& SetInfinity() override {
    Clear();
    y.w[0] = 1;
    return *this;
  }
  // (0, 0), which is no point of the curve.
  void Clear() override {
    std::memset(x.w, 0, sizeof(uint32_t) * kCoordinateWords);
    std::memset(y.w, 0, sizeof(uint32_t) * kCoordinateWords);
  }
  bool IsInfinity() const override {
    return ed_detail::IsZero<kCoordinateWords>(x.w) && ed_detail::IsWordOne<kCoordinateWords>(y.w);
  }

  int32_t GetEncoded(uint8_t* out, uint32_t* length, uint8_t prefix) const override {
    return point_bytes::GetEncoded(x.w, y.w, kL, out, length, prefix);
  }
  int32_t GetCoordinates(uint8_t* xOut, uint32_t* xLength, uint8_t* yOut, uint32_t* yLength) const override {
    return point_bytes::GetCoordinates(x.w, y.w, kL, xOut, xLength, yOut, yLength);
  }

  // Prefix 1 with a first byte 2 or 3: y alone follows (at most 2L bytes),
  // the form byte keeps x's parity; 4: x and y in two halves. Otherwise more
  // than kSplitAbove bytes are x and y in two halves, fewer x alone (form 0,
  // the caller decodes it).
  int32_t SetEncoded(const uint8_t* in, uint32_t length, uint8_t prefix) override {
    if (in == nullptr) return kNullPointer;
    if (prefix == 1 && length == 0) return kBadLength;
    if (prefix == 1 && (in[0] == 2 || in[0] == 3)) {
      if (length - 1 > 2 * kL) return kBadLength;
      Store(y, in + 1, length - 1);
      std::memset(x.w, 0, sizeof(uint32_t) * kCoordinateWords);
      form = in[0];
      return kOk;
    }
    if (prefix == 1 && in[0] == 4) {
      const uint32_t half = (length - 1) / 2;
      return SetCoordinates(in + 1, half, in + 1 + half, half);
    }
    if (length > kSplitAbove) {
      const uint32_t half = length / 2;
      return SetCoordinates(in, half, in + half, half);
    }
    return SetCoordinates(in, length, nullptr, 0);
  }

  // Little-endian coordinates of at most 2L bytes, zero-extended; an empty
  // y sets x alone (form 0).
  int32_t SetCoordinates(const uint8_t* xIn, uint32_t xLength, const uint8_t* yIn, uint32_t yLength) override {
    if (xLength > 2 * kL || yLength > 2 * kL) return kBadLength;
    if (xIn == nullptr || (yIn == nullptr && yLength != 0)) return kNullPointer;
    if (!Fits(xIn, xLength) || !Fits(yIn, yLength)) return kBadLength;
    Store(x, xIn, xLength);
    Store(y, yIn, yLength);
    form = yLength == 0 ? 0 : 4;
    return kOk;
  }

  uint32_t GetForm() const override { return form; }
  TRFC8032AffineEdCFpPoint& SetUncompressed() override {
    form = 4;
    return *this;
  }

  std::ostream& Print(std::ostream& out) const override {
    out << "{ ";
    point_bytes::PrintHex(out, x.w, kL, 0, 0, ',');
    out << ", ";
    point_bytes::PrintHex(out, y.w, kL, 0, 0, ',');
    return out << " }";
  }

  bool IsEqual(const IAEdCPoint& other) const override {
    const auto* same = dynamic_cast<const TRFC8032AffineEdCFpPoint*>(&other);
    if (same == nullptr) return false;
    return ed_detail::Equal<kCoordinateWords>(x.w, same->x.w) && ed_detail::Equal<kCoordinateWords>(y.w, same->y.w);
  }

 private:
  static bool Fits(const uint8_t* bytes, uint32_t length) {
    return point_bytes::FitsWords(bytes, length, kCoordinateWords - 1);
  }
  static void Store(T& c, const uint8_t* bytes, uint32_t length) {
    point_bytes::StoreWords(c.w, kCoordinateWords, bytes, length);
  }
};

// (X : Y : Z) standing for (X/Z, Y/Z); the neutral element in any scaling is
// (0 : l : l).
template <int N, class T>
class TRFC8032PrjEdCFpPoint final : public IPEdCPoint {
 public:
  static constexpr int kCoordinateWords = T::kWords;

  T X;
  T Y;
  T Z;

  TRFC8032PrjEdCFpPoint() { SetInfinity(); }
  explicit TRFC8032PrjEdCFpPoint(const TRFC8032AffineEdCFpPoint<N, T>& p) {
    std::memcpy(X.w, p.x.w, sizeof(uint32_t) * kCoordinateWords);
    std::memcpy(Y.w, p.y.w, sizeof(uint32_t) * kCoordinateWords);
    std::memset(Z.w, 0, sizeof(uint32_t) * kCoordinateWords);
    Z.w[0] = 1;
  }
  TRFC8032PrjEdCFpPoint(const TRFC8032PrjEdCFpPoint& other) : IPEdCPoint() { *this = other; }
  TRFC8032PrjEdCFpPoint& operator=(const TRFC8032PrjEdCFpPoint& other) {
    if (this != &other) {
      std::memcpy(X.w, other.X.w, sizeof(uint32_t) * kCoordinateWords);
      std::memcpy(Y.w, other.Y.w, sizeof(uint32_t) * kCoordinateWords);
      std::memcpy(Z.w, other.Z.w, sizeof(uint32_t) * kCoordinateWords);
    }
    return *this;
  }

  TRFC8032PrjEdCFpPoint& SetInfinity() override {
    std::memset(X.w, 0, sizeof(uint32_t) * kCoordinateWords);
    std::memset(Y.w, 0, sizeof(uint32_t) * kCoordinateWords);
    std::memset(Z.w, 0, sizeof(uint32_t) * kCoordinateWords);
    Y.w[0] = 1;
    Z.w[0] = 1;
    return *this;
  }
  bool IsInfinity() const override {
    return ed_detail::IsZero<kCoordinateWords>(X.w) && ed_detail::Equal<kCoordinateWords>(Y.w, Z.w) &&
           !ed_detail::IsZero<kCoordinateWords>(Z.w);
  }
  // For points that carry secret multiples.
  void Wipe() {
    SecureWipe(X.w, sizeof X.w);
    SecureWipe(Y.w, sizeof Y.w);
    SecureWipe(Z.w, sizeof Z.w);
  }
};

}  // namespace cryptolib
