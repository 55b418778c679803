// Affine and projective points of the RFC 7748 Montgomery curves
// v^2 = u^3 + A u^2 + u. The affine point at infinity is written (0, 1),
// which is no curve point ((0, 0) is the point of order 2); the projective
// one is any (X : Y : 0).
//
// The coordinates are named x (= u) and y (= v), as the groups' comb tables
// read them from every curve family's points. Coordinates cross the
// interface as L = ceil(N/8) little-endian bytes each.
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

class IAMCPoint {
 public:
  virtual IAMCPoint& SetInfinity() = 0;
  virtual void Clear() = 0;
  virtual bool IsInfinity() const = 0;
  virtual int32_t GetEncoded(uint8_t* out, uint32_t* length, uint8_t flag) const = 0;
  virtual int32_t GetCoordinates(uint8_t* u, uint32_t* uLength, uint8_t* v, uint32_t* vLength) const = 0;
  virtual int32_t SetEncoded(const uint8_t* in, uint32_t length, uint8_t flag) = 0;
  virtual int32_t SetCoordinates(const uint8_t* u, uint32_t uLength, const uint8_t* v, uint32_t vLength) = 0;
  virtual uint32_t GetForm() const = 0;
  virtual IAMCPoint& SetUncompressed() = 0;
  virtual std::ostream& Print(std::ostream& out) const = 0;
  // False for a point of another class or size.
  virtual bool IsEqual(const IAMCPoint& other) const = 0;

 protected:
  ~IAMCPoint() = default;
};

class IPMCPoint {
 public:
  virtual IPMCPoint& SetInfinity() = 0;
  virtual bool IsInfinity() const = 0;

 protected:
  ~IPMCPoint() = default;
};

template <int N, class T>
class TAffineMCFpPoint final : public IAMCPoint {
 public:
  static constexpr uint32_t kL = (N + 7) / 8;
  static constexpr int kCoordinateWords = T::kWords;
  // Unprefixed input of at least this many bytes is u and v in two halves.
  static constexpr uint32_t kSplitFrom = N == 255 ? 63 : 112;

  // 4 both coordinates; 0 u alone (to be decompressed).
  uint8_t form = 4;
  T x;  // u
  T y;  // v

  TAffineMCFpPoint() { SetInfinity(); }
  TAffineMCFpPoint(const TAffineMCFpPoint& other) : IAMCPoint() { *this = other; }
  TAffineMCFpPoint& operator=(const TAffineMCFpPoint& other) {
    if (this != &other) {
      form = other.form;
      std::memcpy(x.w, other.x.w, sizeof(uint32_t) * kCoordinateWords);
      std::memcpy(y.w, other.y.w, sizeof(uint32_t) * kCoordinateWords);
    }
    return *this;
  }

  TAffineMCFpPoint& SetInfinity() override {
    Clear();
    y.w[0] = 1;
    return *this;
  }
  void Clear() override {
    std::memset(x.w, 0, sizeof(uint32_t) * kCoordinateWords);
    std::memset(y.w, 0, sizeof(uint32_t) * kCoordinateWords);
  }
  bool IsInfinity() const override {
    return ed_detail::IsZero<kCoordinateWords>(x.w) && ed_detail::IsWordOne<kCoordinateWords>(y.w);
  }

  // u then v; the flag 1 puts the byte 4 first.
  int32_t GetEncoded(uint8_t* out, uint32_t* length, uint8_t flag) const override {
    return point_bytes::GetEncoded(x.w, y.w, kL, out, length, flag);
  }
  int32_t GetCoordinates(uint8_t* uOut, uint32_t* uLength, uint8_t* vOut, uint32_t* vLength) const override {
    return point_bytes::GetCoordinates(x.w, y.w, kL, uOut, uLength, vOut, vLength);
  }

  // At least kSplitFrom bytes: u and v in two halves (an odd last byte is
  // ignored); fewer: u alone (form 0).
  int32_t SetEncoded(const uint8_t* in, uint32_t length, uint8_t) override {
    if (in == nullptr) return kNullPointer;
    if (length < kSplitFrom) return SetCoordinates(in, length, nullptr, 0);
    const uint32_t half = length / 2;
    return SetCoordinates(in, half, in + half, half);
  }

  // Little-endian coordinates of at most 2L bytes whose bytes beyond the
  // number's words are zero; an empty v sets u alone (form 0).
  int32_t SetCoordinates(const uint8_t* uIn, uint32_t uLength, const uint8_t* vIn, uint32_t vLength) override {
    if (uLength > 2 * kL || vLength > 2 * kL) return kBadLength;
    if (uIn == nullptr || (vIn == nullptr && vLength != 0)) return kNullPointer;
    if (!Fits(uIn, uLength) || !Fits(vIn, vLength)) return kBadLength;
    Store(x, uIn, uLength);
    Store(y, vIn, vLength);
    form = vLength == 0 ? 0 : 4;
    return kOk;
  }

  uint32_t GetForm() const override { return form; }
  TAffineMCFpPoint& SetUncompressed() override {
    form = 4;
    return *this;
  }

  std::ostream& Print(std::ostream& out) const override {
    out << "{ ";
    point_bytes::PrintHex(out, x.w, kL, 0, 0, ',');
    out << " }, { ";
    point_bytes::PrintHex(out, y.w, kL, 0, 0, ',');
    return out << " }";
  }

  bool IsEqual(const IAMCPoint& other) const override {
    const auto* same = dynamic_cast<const TAffineMCFpPoint*>(&other);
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

// (X : Y : Z) standing for (X/Z, Y/Z); Z = 0 is the point at infinity.
template <int N, class T>
class TPrjMCFpPoint final : public IPMCPoint {
 public:
  static constexpr int kCoordinateWords = T::kWords;

  T X;
  T Y;
  T Z;

  TPrjMCFpPoint() { SetInfinity(); }
  explicit TPrjMCFpPoint(const TAffineMCFpPoint<N, T>& p) {
    if (p.IsInfinity()) {
      SetInfinity();
      return;
    }
    std::memcpy(X.w, p.x.w, sizeof(uint32_t) * kCoordinateWords);
    std::memcpy(Y.w, p.y.w, sizeof(uint32_t) * kCoordinateWords);
    std::memset(Z.w, 0, sizeof(uint32_t) * kCoordinateWords);
    Z.w[0] = 1;
  }
  TPrjMCFpPoint(const TPrjMCFpPoint& other) : IPMCPoint() { *this = other; }
  TPrjMCFpPoint& operator=(const TPrjMCFpPoint& other) {
    if (this != &other) {
      std::memcpy(X.w, other.X.w, sizeof(uint32_t) * kCoordinateWords);
      std::memcpy(Y.w, other.Y.w, sizeof(uint32_t) * kCoordinateWords);
      std::memcpy(Z.w, other.Z.w, sizeof(uint32_t) * kCoordinateWords);
    }
    return *this;
  }

  // (0 : 1 : 0).
  TPrjMCFpPoint& SetInfinity() override {
    std::memset(X.w, 0, sizeof(uint32_t) * kCoordinateWords);
    std::memset(Y.w, 0, sizeof(uint32_t) * kCoordinateWords);
    std::memset(Z.w, 0, sizeof(uint32_t) * kCoordinateWords);
    Y.w[0] = 1;
    return *this;
  }
  bool IsInfinity() const override { return ed_detail::IsZero<kCoordinateWords>(Z.w); }
  void Wipe() {
    SecureWipe(X.w, sizeof X.w);
    SecureWipe(Y.w, sizeof Y.w);
    SecureWipe(Z.w, sizeof Z.w);
  }
};

}  // namespace cryptolib
