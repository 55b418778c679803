// Reads the explicit domain parameters of a curve from a public
// system-parameter object: 0 the field (p, or the polynomial f), 1 the
// order n, 3 the cofactor, 4 the coefficient a (a 32-bit number for a small
// a, a byte string for an element a; the SEC 2 object holds b there), 5 b,
// and 2 the base point: form 7 x then y, 9 x alone as 2x + the parity of y
// (2x + the bit z of y = z x on binary curves), 10 a prefix byte (2, 3) then x.
//
// Nothing read is trusted: a value that is missing, refused by the object,
// or longer than the curve's numbers gives kBadValue, and the set is
// checked afterwards by the creation functions. The lengths are asked
// first, so no value is cut to a fixed buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "cryptolib/common/status.h"
#include "cryptolib/ecparams/curve_domain.h"
#include "cryptolib/ecparams/domain_checks.h"
#include "cryptolib/front/icommon_system_params.h"

namespace cryptolib {

namespace explicit_domain {

// value = the bytes at index; kBadValue when missing, refused or longer
// than maxLength.
inline int32_t ReadBytes(ICommonSystemParams& source, uint32_t index, uint32_t maxLength, std::vector<uint8_t>& value,
                         uint32_t* kind) {
  uint8_t probe = 0;
  uint32_t length = 1;
  *kind = 0;
  int32_t status = source.GetParam(index, &probe, &length, kind);
  if (status == kBadLength && length > 1 && length <= maxLength) {
    value.assign(length, 0);
    status = source.GetParam(index, value.data(), &length, kind);
  } else if (status == kOk) {
    value.assign(1, probe);
  }
  if (status != kOk || length == 0 || length > maxLength) return kBadValue;
  value.resize(length);
  return kOk;
}

// words (count of them) = the little-endian value at index, of at most
// maxLength bytes.
inline int32_t ReadNumber(ICommonSystemParams& source, uint32_t index, uint32_t maxLength, uint32_t* words, int count) {
  std::vector<uint8_t> value;
  uint32_t kind = 0;
  if (ReadBytes(source, index, maxLength, value, &kind) != kOk) return kBadValue;
  return LoadLittleEndian(words, count, value.data(), static_cast<uint32_t>(value.size())) ? kOk : kBadValue;
}

inline int32_t ReadWord(ICommonSystemParams& source, uint32_t index, uint32_t& word) {
  return ReadNumber(source, index, 4, &word, 1);
}

}  // namespace explicit_domain

// d from source for a curve of N bits of the given shape (binary: a small a
// over GF(2^m)).
template <int N, class E>
int32_t ReadCurveDomain(ICommonSystemParams& source, CurveShape shape, TCurveDomain<N, E>& d) {
  using namespace explicit_domain;
  constexpr uint32_t L = (N + 7) / 8;              // a coordinate, a coefficient
  constexpr uint32_t kModulusBytes = (N + 8) / 8;  // f has degree m
  constexpr int EW = E::kWords;
  d = TCurveDomain<N, E>();
  d.bits = source.GetSize();
  if (ReadNumber(source, kParamField, kModulusBytes, d.modulus.w, EW) != kOk ||
      ReadNumber(source, kParamOrder, L, d.n.w, TBigNum<N>::kWords) != kOk ||
      ReadWord(source, kParamCofactor, d.h) != kOk)
    return kBadValue;
  switch (shape) {
    case CurveShape::kSmallA: {
      uint32_t a = 0;
      if (ReadWord(source, kParamA, a) != kOk) return kBadValue;
      d.a = static_cast<int32_t>(a);
      break;
    }
    case CurveShape::kElementA:
      if (ReadNumber(source, kParamA, L, d.aElement.w, TBigNum<N>::kWords) != kOk) return kBadValue;
      break;
    case CurveShape::kKoblitz:
      if (ReadWord(source, kParamA, d.bWord) != kOk) return kBadValue;
      break;
  }
  if (shape != CurveShape::kKoblitz && ReadNumber(source, kParamB, L, d.b.w, EW) != kOk) return kBadValue;
  std::vector<uint8_t> g;
  uint32_t kind = 0;
  if (ReadBytes(source, kParamBasePoint, 2 * L + 1, g, &kind) != kOk) return kBadValue;
  const auto length = static_cast<uint32_t>(g.size());
  int32_t status = kBadValue;
  switch (kind) {
    case kPointLittleEndian + kPointXY:
      if (length % 2 == 0 && length <= 2 * L)
        status = d.g.SetCoordinates(g.data(), length / 2, g.data() + length / 2, length / 2);
      break;
    case kPointLittleEndian + kPointX:
      if (length <= (N + 8) / 8) status = d.g.SetCoordinates(g.data(), length, nullptr, 0);
      break;
    case kPointLittleEndian + kPointPrefixX:
      if ((g[0] == 2 || g[0] == 3) && length <= L + 1) status = d.g.SetEncoded(g.data(), length, 1);
      break;
    default:
      break;
  }
  return status == kOk ? kOk : kBadValue;
}

}  // namespace cryptolib
