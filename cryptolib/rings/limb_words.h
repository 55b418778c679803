// A limb-field element to and from little-endian 32-bit words, as the
// library's numbers hold coordinates. Curve names the element Fe, its size
// kBytes, FromBytes and ToBytes (canonical).
#pragma once

#include <cstdint>
#include <cstring>

namespace cryptolib {

template <class Curve>
struct TLimbWords {
  using Fe = typename Curve::Fe;

  static Fe FromWords(const uint32_t* w) {
    uint8_t s[Curve::kBytes];
    std::memcpy(s, w, sizeof s);
    return Curve::FromBytes(s);
  }

  static void ToWords(const Fe& a, uint32_t* w) {
    uint8_t s[Curve::kBytes];
    Curve::ToBytes(s, a);
    std::memcpy(w, s, sizeof s);
  }

  static Fe Small(uint64_t value) {
    Fe r{};
    r.v[0] = value;
    return r;
  }
};

}  // namespace cryptolib
