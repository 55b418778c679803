// Affine and projective points of the DSTU 9041 Edwards curves
// x^2 + a y^2 = 1 + d x^2 y^2, whose neutral element is (x, y) = (1, 0).
//
// A point is a plain value: it knows no curve. Coordinates cross the
// interface as L = N/8 little-endian bytes each. Only SetInfinity and
// IsInfinity know the neutral element.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/common/status.h"
#include "cryptolib/ec/point_bytes.h"

namespace cryptolib {

// Affine Edwards-curve points, as the public-key and parameter code sees them.
class IAEdCPoint {
 public:
  virtual IAEdCPoint& SetInfinity() = 0;
  virtual void Clear() = 0;
  virtual bool IsInfinity() const = 0;
  virtual int32_t GetEncoded(uint8_t* out, uint32_t* length, uint8_t prefix) const = 0;
  virtual int32_t GetCoordinates(uint8_t* x, uint32_t* xLength, uint8_t* y, uint32_t* yLength) const = 0;
  virtual int32_t SetEncoded(const uint8_t* in, uint32_t length, uint8_t prefix) = 0;
  virtual int32_t SetCoordinates(const uint8_t* x, uint32_t xLength, const uint8_t* y, uint32_t yLength) = 0;
  virtual uint32_t GetForm() const = 0;
  virtual IAEdCPoint& SetUncompressed() = 0;
  virtual std::ostream& Print(std::ostream& out) const = 0;
  // False for a point of another class or size: never throws.
  virtual bool IsEqual(const IAEdCPoint& other) const = 0;

 protected:
  ~IAEdCPoint() = default;
};

class IPEdCPoint {
 public:
  virtual IPEdCPoint& SetInfinity() = 0;
  virtual bool IsInfinity() const = 0;

 protected:
  ~IPEdCPoint() = default;
};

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

template <int N, class T>
class TDSTU9041AffineEdCFpPoint final : public IAEdCPoint {
 public:
  static constexpr uint32_t kL = N / 8;
  static constexpr int kCoordinateWords = T::kWords;

  // 4 both coordinates; 2 or 3 x alone, y the even or odd root; 0 x alone.
  uint8_t form = 4;
  T x;
  T y;

  TDSTU9041AffineEdCFpPoint() { SetInfinity(); }
  TDSTU9041AffineEdCFpPoint(const TDSTU9041AffineEdCFpPoint& other) : IAEdCPoint() { *this = other; }
  TDSTU9041AffineEdCFpPoint& operator=(const TDSTU9041AffineEdCFpPoint& other) {
    if (this != &other) {
      form = other.form;
      std::memcpy(x.w, other.x.w, sizeof(uint32_t) * kCoordinateWords);
      std::memcpy(y.w, other.y.w, sizeof(uint32_t) * kCoordinateWords);
    }
    return *this;
  }

  TDSTU9041AffineEdCFpPoint& SetInfinity() override {
    Clear();
    x.w[0] = 1;
    return *this;
  }
  // (0, 0), which is no point of the curve.
  void Clear() override {
    std::memset(x.w, 0, sizeof(uint32_t) * kCoordinateWords);
    std::memset(y.w, 0, sizeof(uint32_t) * kCoordinateWords);
  }
  bool IsInfinity() const override {
    return ed_detail::IsWordOne<kCoordinateWords>(x.w) && ed_detail::IsZero<kCoordinateWords>(y.w);
  }

  int32_t GetEncoded(uint8_t* out, uint32_t* length, uint8_t prefix) const override {
    return point_bytes::GetEncoded(x.w, y.w, kL, out, length, prefix);
  }

  int32_t GetCoordinates(uint8_t* xOut, uint32_t* xLength, uint8_t* yOut, uint32_t* yLength) const override {
    return point_bytes::GetCoordinates(x.w, y.w, kL, xOut, xLength, yOut, yLength);
  }

  // With the prefix flag 1 a first byte 2 or 3 starts a compressed encoding
  // (x alone) and 4 an uncompressed one; without it, or with another first
  // byte, 2L bytes or more are x and y in two halves, L + 1 bytes the
  // compressed value 2x + (y mod 2) (form 0, for the curve's decompression),
  // and fewer x alone. An empty input with the prefix flag has no first
  // byte: -6.
  int32_t SetEncoded(const uint8_t* in, uint32_t length, uint8_t prefix) override {
    if (in == nullptr && length != 0) return kNullPointer;
    if (prefix == 1 && length == 0) return kBadLength;
    if (prefix == 1 && (in[0] == 2 || in[0] == 3)) {
      if (length - 1 > kL) return kBadLength;
      form = in[0];
      Store(x, in + 1, length - 1);
      std::memset(y.w, 0, sizeof(uint32_t) * kCoordinateWords);
      return kOk;
    }
    if (prefix == 1 && in[0] == 4) {
      form = 4;
      const uint32_t half = (length - 1) / 2;
      return SetCoordinates(in + 1, half, in + 1 + half, half);
    }
    if (length >= 2 * kL) {
      const uint32_t half = length / 2;
      return SetCoordinates(in, half, in + half, half);
    }
    if (length == kL + 1) {  // the unprefixed compressed value 2x + (y mod 2)
      Store(x, in, length);
      std::memset(y.w, 0, sizeof(uint32_t) * kCoordinateWords);
      form = 0;
      return kOk;
    }
    return SetCoordinates(in, length, nullptr, 0);
  }

  // Little-endian coordinates of at most L bytes, zero-extended; an empty y
  // sets x alone (form 0). A missing x gives -14 and changes nothing.
  int32_t SetCoordinates(const uint8_t* xIn, uint32_t xLength, const uint8_t* yIn, uint32_t yLength) override {
    if (xLength > kL || yLength > kL) {
      form = 4;
      return kBadLength;
    }
    if ((xIn == nullptr && xLength != 0) || (yIn == nullptr && yLength != 0)) return kNullPointer;
    if (xIn == nullptr) return kNullPointer;
    Store(x, xIn, xLength);
    if (yLength == 0) {
      std::memset(y.w, 0, sizeof(uint32_t) * kCoordinateWords);
      form = 0;
      return kOk;
    }
    Store(y, yIn, yLength);
    form = 4;
    return kOk;
  }

  uint32_t GetForm() const override { return form; }
  TDSTU9041AffineEdCFpPoint& SetUncompressed() override {
    form = 4;
    return *this;
  }

  // "{ x, y }" between line ends; each coordinate from its most significant
  // byte, two hex digits and a blank per byte, a line feed before every
  // 16-byte group but the first.
  std::ostream& Print(std::ostream& out) const override {
    out << std::endl << "{ ";
    PrintCoordinate(out, x);
    out << ", ";
    PrintCoordinate(out, y);
    out << " }" << std::endl;
    return out;
  }

  bool IsEqual(const IAEdCPoint& other) const override {
    const auto* same = dynamic_cast<const TDSTU9041AffineEdCFpPoint*>(&other);
    if (same == nullptr) return false;
    return ed_detail::Equal<kCoordinateWords>(x.w, same->x.w) && ed_detail::Equal<kCoordinateWords>(y.w, same->y.w);
  }

 private:
  static void Store(T& c, const uint8_t* bytes, uint32_t length) {
    std::memset(c.w, 0, sizeof(uint32_t) * kCoordinateWords);
    for (uint32_t i = 0; i < length; ++i) c.w[i / 4] |= static_cast<uint32_t>(bytes[i]) << (8 * (i % 4));
  }

  static void PrintCoordinate(std::ostream& out, const T& c) { point_bytes::PrintHex(out, c.w, kL, 1, 1, ' '); }
};

// (X : Y : Z) standing for (X/Z, Y/Z); the neutral element in any scaling is
// (l : 0 : l).
template <int N, class T>
class TDSTU9041PrjEdCFpPoint final : public IPEdCPoint {
 public:
  static constexpr int kCoordinateWords = T::kWords;

  T X;
  T Y;
  T Z;

  TDSTU9041PrjEdCFpPoint() { SetInfinity(); }
  // (x : y : 1).
  explicit TDSTU9041PrjEdCFpPoint(const TDSTU9041AffineEdCFpPoint<N, T>& p) {
    std::memcpy(X.w, p.x.w, sizeof(uint32_t) * kCoordinateWords);
    std::memcpy(Y.w, p.y.w, sizeof(uint32_t) * kCoordinateWords);
    std::memset(Z.w, 0, sizeof(uint32_t) * kCoordinateWords);
    Z.w[0] = 1;
  }
  TDSTU9041PrjEdCFpPoint(const TDSTU9041PrjEdCFpPoint& other) : IPEdCPoint() { *this = other; }
  TDSTU9041PrjEdCFpPoint& operator=(const TDSTU9041PrjEdCFpPoint& other) {
    if (this != &other) {
      std::memcpy(X.w, other.X.w, sizeof(uint32_t) * kCoordinateWords);
      std::memcpy(Y.w, other.Y.w, sizeof(uint32_t) * kCoordinateWords);
      std::memcpy(Z.w, other.Z.w, sizeof(uint32_t) * kCoordinateWords);
    }
    return *this;
  }

  TDSTU9041PrjEdCFpPoint& SetInfinity() override {
    std::memset(X.w, 0, sizeof(uint32_t) * kCoordinateWords);
    std::memset(Y.w, 0, sizeof(uint32_t) * kCoordinateWords);
    std::memset(Z.w, 0, sizeof(uint32_t) * kCoordinateWords);
    X.w[0] = 1;
    Z.w[0] = 1;
    return *this;
  }
  // The neutral element in any scaling: Y = 0 and X = Z (not zero).
  bool IsInfinity() const override {
    return ed_detail::IsZero<kCoordinateWords>(Y.w) && ed_detail::Equal<kCoordinateWords>(X.w, Z.w) &&
           !ed_detail::IsZero<kCoordinateWords>(Z.w);
  }
};

}  // namespace cryptolib
