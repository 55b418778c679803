// The coordinates of an affine Edwards or Montgomery point over GF(p), and
// what every family does alike with them: copying, clearing, the export of
// both coordinates as L = ceil(N/8) little-endian bytes each, the form byte,
// equality and the neutral element, which kNeutral names (a new point is
// the neutral one). The family's class (Derived) adds how it reads and
// prints coordinates and encodings; Interface is IAEdCPoint or IAMCPoint.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>

#include "cryptolib/common/status.h"
#include "cryptolib/ec/edwards/curve_point_interfaces.h"
#include "cryptolib/ec/point_bytes.h"

namespace cryptolib {

template <int N, class T, class Interface, ENeutralPoint kNeutral, class Derived>
class TAffineFpPointBase : public Interface {
 public:
  static constexpr uint32_t kL = (N + 7) / 8;
  static constexpr int kCoordinateWords = T::kWords;

  // 4 both coordinates; 0 one coordinate alone (to be decompressed); 2 or 3
  // one coordinate alone with the parity of the other.
  uint8_t form = 4;
  T x;
  T y;

  // (0, 0).
  void Clear() override {
    std::memset(x.w, 0, sizeof(uint32_t) * kCoordinateWords);
    std::memset(y.w, 0, sizeof(uint32_t) * kCoordinateWords);
  }

  // x then y; the prefix 1 puts the byte 4 first.
  int32_t GetEncoded(uint8_t* out, uint32_t* length, uint8_t prefix) const override {
    return point_bytes::GetEncoded(x.w, y.w, kL, out, length, prefix);
  }
  int32_t GetCoordinates(uint8_t* xOut, uint32_t* xLength, uint8_t* yOut, uint32_t* yLength) const override {
    return point_bytes::GetCoordinates(x.w, y.w, kL, xOut, xLength, yOut, yLength);
  }

  Interface& SetInfinity() override {
    SetNeutral();
    return *this;
  }
  bool IsInfinity() const override {
    if constexpr (kNeutral == ENeutralPoint::kEdwardsX)
      return ed_detail::IsWordOne<kCoordinateWords>(x.w) && ed_detail::IsZero<kCoordinateWords>(y.w);
    else
      return ed_detail::IsZero<kCoordinateWords>(x.w) && ed_detail::IsWordOne<kCoordinateWords>(y.w);
  }

  uint32_t GetForm() const override { return form; }
  // Both coordinates stand (form 4).
  Interface& SetUncompressed() override {
    form = 4;
    return *this;
  }

  bool IsEqual(const Interface& other) const override {
    const auto* same = dynamic_cast<const Derived*>(&other);
    if (same == nullptr) return false;
    return ed_detail::Equal<kCoordinateWords>(x.w, same->x.w) && ed_detail::Equal<kCoordinateWords>(y.w, same->y.w);
  }

 protected:
  TAffineFpPointBase() { SetNeutral(); }
  TAffineFpPointBase(const TAffineFpPointBase& other) : Interface() { *this = other; }
  TAffineFpPointBase& operator=(const TAffineFpPointBase& other) {
    if (this != &other) {
      form = other.form;
      std::memcpy(x.w, other.x.w, sizeof(uint32_t) * kCoordinateWords);
      std::memcpy(y.w, other.y.w, sizeof(uint32_t) * kCoordinateWords);
    }
    return *this;
  }
  ~TAffineFpPointBase() = default;

  // The neutral element's coordinates; the form byte is left alone.
  void SetNeutral() {
    Clear();
    if constexpr (kNeutral == ENeutralPoint::kEdwardsX)
      x.w[0] = 1;
    else
      y.w[0] = 1;
  }

  // c := the little-endian bytes, zero-extended.
  static void Store(T& c, const uint8_t* bytes, uint32_t length) {
    point_bytes::StoreWords(c.w, kCoordinateWords, bytes, length);
  }

  // Little-endian coordinates of at most 2L bytes whose bytes beyond the
  // number's words are zero; an empty y sets x alone (form 0).
  int32_t SetWordCoordinates(const uint8_t* xIn, uint32_t xLength, const uint8_t* yIn, uint32_t yLength) {
    if (xLength > 2 * kL || yLength > 2 * kL) return kBadLength;
    if (xIn == nullptr || (yIn == nullptr && yLength != 0)) return kNullPointer;
    if (!Fits(xIn, xLength) || !Fits(yIn, yLength)) return kBadLength;
    Store(x, xIn, xLength);
    Store(y, yIn, yLength);
    form = yLength == 0 ? 0 : 4;
    return kOk;
  }

  // "{ x<between>y }", each coordinate from its least significant byte as
  // comma-separated hex.
  std::ostream& PrintBoth(std::ostream& out, const char* between) const {
    out << "{ ";
    point_bytes::PrintHex(out, x.w, kL, 0, 0, ',');
    out << between;
    point_bytes::PrintHex(out, y.w, kL, 0, 0, ',');
    return out << " }";
  }

 private:
  static bool Fits(const uint8_t* bytes, uint32_t length) {
    return point_bytes::FitsWords(bytes, length, kCoordinateWords - 1);
  }
};

}  // namespace cryptolib
