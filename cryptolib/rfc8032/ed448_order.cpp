#include "cryptolib/rfc8032/ed448_order.h"

#include <cstring>

#include "cryptolib/common/secure_wipe.h"

namespace cryptolib::ed448_order {
namespace {

using U128 = unsigned __int128;

constexpr int kLimbs = 16;  // 64-bit limbs of the working values
constexpr uint64_t kC[4] = {0xdc873d6d54a7bb0dull, 0xde933d8d723a70aaull, 0x3bb124b65129c96full, 0x8335dc16ull};
constexpr uint64_t kL[7] = {0x2378c292ab5844f3ull, 0x216cc2728dc58f55ull, 0xc44edb49aed63690ull,
                            0xffffffff7cca23e9ull, 0xffffffffffffffffull, 0xffffffffffffffffull,
                            0x3fffffffffffffffull};

// x = (x mod 2^446) + (x >> 446) c: the same value modulo L, with hiLimbs
// limbs of x >> 446 taken (the rest known zero).
template <int HiLimbs>
void Fold(uint64_t (&x)[kLimbs]) {
  uint64_t hi[HiLimbs];
  for (int j = 0; j < HiLimbs; ++j) hi[j] = (x[6 + j] >> 62) | (x[7 + j] << 2);
  x[6] &= (uint64_t(1) << 62) - 1;
  for (int j = 7; j < kLimbs; ++j) x[j] = 0;
  // x += hi c, row by row of hi.
  for (int j = 0; j < HiLimbs; ++j) {
    uint64_t carry = 0;
    for (int k = 0; k < 4; ++k) {
      const U128 t = U128(hi[j]) * kC[k] + x[j + k] + carry;
      x[j + k] = static_cast<uint64_t>(t);
      carry = static_cast<uint64_t>(t >> 64);
    }
    for (int k = j + 4; k < kLimbs; ++k) {
      const U128 t = U128(x[k]) + carry;
      x[k] = static_cast<uint64_t>(t);
      carry = static_cast<uint64_t>(t >> 64);
    }
  }
  SecureWipe(hi, sizeof hi);
}

}  // namespace

bool IsOrder(const uint32_t* words, int count) {
  if (count < 14) return false;
  for (int i = 0; i < count; ++i) {
    const uint32_t expected = i < 14 ? static_cast<uint32_t>(kL[i / 2] >> (32 * (i % 2))) : 0;
    if (words[i] != expected) return false;
  }
  return true;
}

void ReduceWide(const uint8_t bytes[kWideBytes], uint32_t out[14]) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "limbs are read as little-endian words");
  // The limb 15 left zero is read by Fold<9> (x >> 446 needs limbs 6 to 15).
  uint64_t x[kLimbs] = {};
  std::memcpy(x, bytes, kWideBytes);
  Fold<9>(x);  // below 2^912: x >> 446 has 466 bits; after, below 2^691
  Fold<4>(x);  // x >> 446 has 245 bits; after, below 2^470
  Fold<1>(x);  // x >> 446 has 24 bits; after, below 2^446 + 2^248 < 2L
  // x - L where that does not borrow.
  uint64_t d[7];
  uint64_t borrow = 0;
  for (int i = 0; i < 7; ++i) {
    const U128 t = U128(x[i]) - kL[i] - borrow;
    d[i] = static_cast<uint64_t>(t);
    borrow = static_cast<uint64_t>(t >> 64) & 1;
  }
  const uint64_t keep = 0 - borrow;  // all ones when x < L
  for (int i = 0; i < 7; ++i) {
    const uint64_t v = (x[i] & keep) | (d[i] & ~keep);
    out[2 * i] = static_cast<uint32_t>(v);
    out[2 * i + 1] = static_cast<uint32_t>(v >> 32);
  }
  SecureWipe(x, sizeof x);
  SecureWipe(d, sizeof d);
}

}  // namespace cryptolib::ed448_order
