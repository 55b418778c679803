// Affine and projective points of the Weierstrass curves, over the prime
// fields (TBigNum elements) and the binary fields (TBigPoly elements).
//
// A point is a plain value: it knows no curve. Octet strings of coordinates
// are little-endian (the image of the element's words), the reverse of SEC 1.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/common/status.h"
#include "cryptolib/ec/point_bytes.h"
#include "cryptolib/f2m/big_poly.h"

namespace cryptolib {

// How a point sees its element type: the words it copies and clears, and the
// words its zero test and comparison look at (a binary element's spare word
// is left out).
template <class E>
struct TPointElement;

template <int n>
struct TPointElement<TBigNum<n>> {
  static constexpr int kWords = TBigNum<n>::kWords;
  static constexpr int kCompareWords = kWords;
};

template <int m>
struct TPointElement<TBigPoly<m>> {
  static constexpr int kWords = TBigPoly<m>::kWords;
  static constexpr int kCompareWords = kWords - 1;
};

class IAECPoint {
 public:
  virtual IAECPoint& SetInfinity() = 0;
  virtual void Clear() = 0;
  virtual bool IsInfinity() const = 0;
  virtual int32_t GetEncoded(uint8_t* out, uint32_t* length, uint8_t prefix) const = 0;
  virtual int32_t GetCoordinates(uint8_t* x, uint32_t* xLength, uint8_t* y, uint32_t* yLength) const = 0;
  virtual int32_t SetEncoded(const uint8_t* in, uint32_t length, uint8_t form) = 0;
  virtual int32_t SetCoordinates(const uint8_t* x, uint32_t xLength, const uint8_t* y, uint32_t yLength) = 0;
  virtual uint32_t GetForm() const = 0;
  virtual IAECPoint& SetUncompressed() = 0;
  virtual std::ostream& Print(std::ostream& out) const = 0;
  // False for a point of another class: never throws.
  virtual bool IsEqual(const IAECPoint& other) const = 0;

 protected:
  ~IAECPoint() = default;
};

class IPECPoint {
 public:
  virtual IPECPoint& SetInfinity() = 0;
  virtual bool IsInfinity() const = 0;

 protected:
  ~IPECPoint() = default;
};

namespace ec_detail {

template <int kWords>
inline bool WordsZero(const uint32_t* a) {
  for (int i = 0; i < kWords; ++i)
    if (a[i] != 0) return false;
  return true;
}

// Compares from the top word down, stopping at the first difference.
template <int kWords>
inline bool WordsEqual(const uint32_t* a, const uint32_t* b) {
  for (int i = kWords - 1; i >= 0; --i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace ec_detail

template <int n, class E>
class TAffineECPoint final : public IAECPoint {
  using Traits = TPointElement<E>;

 public:
  // L: bytes of one coordinate; T: a form-less input this long or longer
  // holds both coordinates; C: the longest coordinate SetCoordinates takes.
  static constexpr uint32_t kL = (n + 7) / 8;
  static constexpr uint32_t kT = n / 4;
  static constexpr uint32_t kC = (2 * n + 7) / 8;
  static_assert(sizeof(E) >= kC, "an element holds the longest coordinate");
  // Words of a coordinate that take part in the arithmetic.
  static constexpr int kCoordinateWords = Traits::kWords;

  uint8_t form = 4;
  E x;
  E y;

  TAffineECPoint() { SetInfinity(); }
  TAffineECPoint(const TAffineECPoint& other) : IAECPoint() { *this = other; }
  TAffineECPoint& operator=(const TAffineECPoint& other) {
    if (this != &other) {
      form = other.form;
      std::memcpy(x.w, other.x.w, sizeof(uint32_t) * Traits::kWords);
      std::memcpy(y.w, other.y.w, sizeof(uint32_t) * Traits::kWords);
    }
    return *this;
  }

  TAffineECPoint& SetInfinity() override {
    Clear();
    return *this;
  }
  void Clear() override {
    std::memset(x.w, 0, sizeof(uint32_t) * Traits::kWords);
    std::memset(y.w, 0, sizeof(uint32_t) * Traits::kWords);
  }
  bool IsInfinity() const override {
    return ec_detail::WordsZero<Traits::kCompareWords>(x.w) && ec_detail::WordsZero<Traits::kCompareWords>(y.w);
  }

  int32_t GetEncoded(uint8_t* out, uint32_t* length, uint8_t prefix) const override {
    return point_bytes::GetEncoded(x.w, y.w, kL, out, length, prefix);
  }

  int32_t GetCoordinates(uint8_t* xOut, uint32_t* xLength, uint8_t* yOut, uint32_t* yLength) const override {
    return point_bytes::GetCoordinates(x.w, y.w, kL, xOut, xLength, yOut, yLength);
  }

  int32_t SetEncoded(const uint8_t* in, uint32_t length, uint8_t formFlag) override {
    // The leading byte is looked at only when there is one.
    if (formFlag == 1 && length == 0) return kBadLength;
    if (in == nullptr && length != 0) return kNullPointer;
    if (formFlag == 1 && (in[0] == 2 || in[0] == 3)) {
      if (length > kL + 1) return kBadLength;
      form = in[0];
      StoreCoordinate(x, in + 1, length - 1);
      std::memset(y.w, 0, sizeof(uint32_t) * Traits::kWords);
      return kOk;
    }
    if (formFlag == 1 && in[0] == 4) {
      if (length > 2 * kL + 1) return kBadLength;
      form = 4;
      const uint32_t half = (length - 1) / 2;
      return SetCoordinates(in + 1, half, in + 1 + half, half);
    }
    if (length < kT) return SetCoordinates(in, length, nullptr, 0);
    const uint32_t half = length / 2;
    return SetCoordinates(in, half, in + half, half);
  }

  int32_t SetCoordinates(const uint8_t* xIn, uint32_t xLength, const uint8_t* yIn, uint32_t yLength) override {
    if (xLength > kC || yLength > kC) {
      form = 4;
      return kBadLength;
    }
    int32_t status = kOk;
    if (xIn != nullptr) {
      StoreCoordinate(x, xIn, xLength);
    } else {
      status = kNullPointer;
    }
    if (yLength != 0) {
      form = 4;
      if (yIn == nullptr) return kNullPointer;
      StoreCoordinate(y, yIn, yLength);
      return kOk;
    }
    std::memset(y.w, 0, sizeof(uint32_t) * Traits::kWords);
    form = 0;
    return status;
  }

  uint32_t GetForm() const override { return form; }
  TAffineECPoint& SetUncompressed() override {
    form = 4;
    return *this;
  }

  std::ostream& Print(std::ostream& out) const override {
    out << '\n' << std::flush;
    out << "{ ";
    PrintCoordinate(out, x);
    out << " }, { ";
    PrintCoordinate(out, y);
    out << " },";
    out << '\n' << std::flush;
    return out;
  }

  bool IsEqual(const IAECPoint& other) const override {
    const auto* same = dynamic_cast<const TAffineECPoint*>(&other);
    if (same == nullptr) return false;
    return ec_detail::WordsEqual<Traits::kCompareWords>(x.w, same->x.w) &&
           ec_detail::WordsEqual<Traits::kCompareWords>(y.w, same->y.w);
  }

 private:
  static void StoreCoordinate(E& c, const uint8_t* bytes, uint32_t length) {
    std::memset(c.w, 0, sizeof c.w);
    std::memcpy(c.w, bytes, length);
  }

  // Memory order, a comma after every byte.
  static void PrintCoordinate(std::ostream& out, const E& c) { point_bytes::PrintHex(out, c.w, kL, 0, 0, ','); }
};

template <int n, class E>
class TPrjECPoint final : public IPECPoint {
  using Traits = TPointElement<E>;

 public:
  E X;
  E Y;
  E Z;

  TPrjECPoint() { SetInfinity(); }
  // (x : y : 1); the affine point at infinity is not carried over.
  explicit TPrjECPoint(const TAffineECPoint<n, E>& p) {
    std::memcpy(X.w, p.x.w, sizeof(uint32_t) * Traits::kWords);
    std::memcpy(Y.w, p.y.w, sizeof(uint32_t) * Traits::kWords);
    std::memset(Z.w, 0, sizeof(uint32_t) * Traits::kWords);
    Z.w[0] = 1;
  }
  TPrjECPoint(const TPrjECPoint& other) : IPECPoint() { *this = other; }
  TPrjECPoint& operator=(const TPrjECPoint& other) {
    if (this != &other) {
      std::memcpy(X.w, other.X.w, sizeof(uint32_t) * Traits::kWords);
      std::memcpy(Y.w, other.Y.w, sizeof(uint32_t) * Traits::kWords);
      std::memcpy(Z.w, other.Z.w, sizeof(uint32_t) * Traits::kWords);
    }
    return *this;
  }

  TPrjECPoint& SetInfinity() override {
    std::memset(X.w, 0, sizeof(uint32_t) * Traits::kWords);
    std::memset(Y.w, 0, sizeof(uint32_t) * Traits::kWords);
    std::memset(Z.w, 0, sizeof(uint32_t) * Traits::kWords);
    X.w[0] = 1;
    Y.w[0] = 1;
    return *this;
  }
  bool IsInfinity() const override { return ec_detail::WordsZero<Traits::kCompareWords>(Z.w); }
};

// The points of the curve sizes that many files use, compiled once (their
// virtual functions and vtables) in inst_points.cpp.
#define VY_EC_POINT_PRIME_SIZES(X) X(160) X(192) X(224) X(225) X(256) X(320) X(384) X(512) X(521)
#define VY_EC_POINT_BINARY_SIZES(X) \
  X(163) X(167) X(173) X(179) X(191) X(233) X(257) X(283) X(307) X(367) X(409) X(431) X(571)
#define VY_EC_POINTS_OF(KIND, N, E) KIND template class TAffineECPoint<N, E<N>>; KIND template class TPrjECPoint<N, E<N>>;
#define VY_EC_POINTS_PRIME_EXTERN(N) VY_EC_POINTS_OF(extern, N, TBigNum)
#define VY_EC_POINTS_BINARY_EXTERN(N) VY_EC_POINTS_OF(extern, N, TBigPoly)
VY_EC_POINT_PRIME_SIZES(VY_EC_POINTS_PRIME_EXTERN)
VY_EC_POINT_BINARY_SIZES(VY_EC_POINTS_BINARY_EXTERN)

}  // namespace cryptolib
