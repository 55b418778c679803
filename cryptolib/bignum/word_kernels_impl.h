// Definitions of the larger word kernels; included by word_kernels.h only.
#pragma once

#include <algorithm>
#include <utility>

#include "cryptolib/bignum/long_division.h"
#include "cryptolib/common/status.h"

namespace cryptolib {

// Shifts, byte export, signed-digit recoding, gcd, remainder and Jacobi symbol for W-word numbers.
// Gcd and Jacobi strip factors of two by passing LowBit's count to ShiftRight, and Jacobi takes
// its remainders from Mod, which leaves the division to LongDivide. ToWNAF, Gcd, Mod and Jacobi
// work on stack copies, so their inputs change only where the caller passes one as the result.
template <int W>
uint32_t* TWordKernels<W>::ShiftLeft(uint32_t* dst, uint32_t s, const uint32_t* src) {
  if (s >= kBits) {
    Clear(dst);
    return dst;
  }
  const int q = static_cast<int>(s / 32);
  const uint32_t t = s % 32;
  // A zero t needs its own loop, since shifting a 32-bit word by 32 - t = 32 is undefined.
  if (t == 0) {
    // Descending order reads each source word before it is overwritten, so dst may be src.
    for (int i = W - 1 - q; i >= 0; --i) dst[i + q] = src[i];
  } else {
    for (int i = W - 1 - q; i >= 1; --i) dst[i + q] = (src[i] << t) | (src[i - 1] >> (32 - t));
    dst[q] = src[0] << t;
  }
  for (int i = 0; i < q; ++i) dst[i] = 0;
  return dst;
}

template <int W>
uint32_t* TWordKernels<W>::ShiftRight(uint32_t* dst, uint32_t s, const uint32_t* src) {
  if (s >= kBits) {
    Clear(dst);
    return dst;
  }
  const int q = static_cast<int>(s / 32);
  const uint32_t t = s % 32;
  if (t == 0) {
    for (int i = 0; i <= W - 1 - q; ++i) dst[i] = src[i + q];
  } else {
    // Ascending for the same reason. For s = 40, q = 1 and t = 8, so dst[0] joins src[1] >> 8 and
    // src[2] << 24.
    for (int i = 0; i <= W - 2 - q; ++i) dst[i] = (src[i + q] >> t) | (src[i + q + 1] << (32 - t));
    dst[W - 1 - q] = src[W - 1] >> t;
  }
  for (int i = W - q; i < W; ++i) dst[i] = 0;
  return dst;
}

template <int W>
int32_t TWordKernels<W>::ToBytes(const uint32_t* a, uint8_t* out, uint32_t* len, uint8_t fixed,
                                 uint32_t byteLength) {
  if (len == nullptr) return kNullPointer;
  if (out == nullptr) {
    *len = byteLength;
    return kNullPointer;
  }
  uint32_t needed = byteLength;
  if (fixed != 1) {
    const int32_t top = TopBit(a);
    if (top < 0) {
      std::memset(out, 0, *len);
      return kBadEncoding;
    }
    // Top bit 8 gives 8 / 8 + 1 = 2 bytes.
    needed = static_cast<uint32_t>(top / 8 + 1);
  }
  if (*len < needed) {
    *len = needed;
    return kBadLength;
  }
  for (uint32_t i = 0; i < needed; ++i) out[i] = static_cast<uint8_t>(a[i / 4] >> (8 * (i % 4)));
  *len = needed;
  return kOk;
}

template <int W>
void TWordKernels<W>::ToWNAF(int32_t w, const uint32_t* k, int8_t* digits, int32_t* count) {
  w = std::clamp(w, 2, 8);
  const uint32_t half = 1u << (w - 1);
  const uint32_t full = 1u << w;
  alignas(16) uint32_t v[W];
  Copy(v, k);
  int32_t c = 0;
  while (!IsZero(v)) {
    int32_t digit = 0;
    if (v[0] & 1u) {
      const uint32_t d = v[0] & (full - 1);
      if (d < half) {
        digit = static_cast<int32_t>(d);
        SubWordAssign(v, d);
      } else {
        // For w = 4, d = 13 gives digit -3; adding 3 makes v divisible by 16, so the next three
        // digits are zero. A carry out of the top word would be lost, so k needs headroom.
        digit = static_cast<int32_t>(d) - static_cast<int32_t>(full);
        AddWordAssign(v, full - d);
      }
    }
    digits[c++] = static_cast<int8_t>(digit);
    ShiftRight1(v, v);
  }
  *count = c;
}

template <int W>
void TWordKernels<W>::Gcd(uint32_t* r, const uint32_t* a, const uint32_t* b) {
  if (IsZero(a)) {
    Copy(r, b);
    return;
  }
  if (IsZero(b)) {
    Copy(r, a);
    return;
  }
  alignas(16) uint32_t bufU[W];
  alignas(16) uint32_t bufV[W];
  uint32_t* u = bufU;
  uint32_t* v = bufV;
  const int32_t i = LowBit(a);
  const int32_t j = LowBit(b);
  // The result's power of two: for 12 and 18 the shifts are 2 and 1, the odd parts 3 and 9 give 3,
  // and 3 << 1 = 6.
  const int32_t common = std::min(i, j);
  ShiftRight(u, static_cast<uint32_t>(i), a);
  ShiftRight(v, static_cast<uint32_t>(j), b);
  for (;;) {
    if (IsZero(v)) {
      ShiftLeft(r, static_cast<uint32_t>(common), u);
      return;
    }
    // Keeps v >= u, so the subtraction cannot borrow; both are odd, so the difference is even.
    if (Compare(u, v) > 0) std::swap(u, v);
    SubAssign(v, u);
    if (!IsZero(v)) ShiftRight(v, static_cast<uint32_t>(LowBit(v)), v);
  }
}

template <int W>
uint32_t* TWordKernels<W>::Mod(const uint32_t* x, const uint32_t* m, uint32_t* r) {
  alignas(16) uint32_t rem[W];
  alignas(16) uint32_t divisor[W];
  Copy(rem, x);
  Copy(divisor, m);
  LongDivide<W>(rem, divisor, nullptr);
  Copy(r, rem);
  return r;
}

template <int W>
int32_t TWordKernels<W>::Jacobi(const uint32_t* a, const uint32_t* n) {
  alignas(16) uint32_t bufA[W];
  alignas(16) uint32_t bufM[W];
  uint32_t* x = bufA;
  uint32_t* m = bufM;
  Copy(x, a);
  Copy(m, n);
  int32_t sign = 1;
  for (;;) {
    if (IsZero(x)) {
      // m = 1 over the value words; the spare top word is not looked at.
      bool isOne = m[0] == 1;
      for (int i = 1; i < W - 1 && isOne; ++i) isOne = m[i] == 0;
      return isOne ? sign : 0;
    }
    const int32_t twos = LowBit(x);
    ShiftRight(x, static_cast<uint32_t>(twos), x);
    const uint32_t m8 = m[0] & 7u;
    // (2 | m) is -1 just for m = 3 or 5 mod 8, and an even power of it cancels.
    if ((twos & 1) && (m8 == 3 || m8 == 5)) sign = -sign;
    // Quadratic reciprocity: swapping two odd numbers flips the sign when both are 3 mod 4.
    if ((x[0] & 3u) == 3 && (m[0] & 3u) == 3) sign = -sign;
    Mod(m, x, m);  // (x, m) <- (m mod x, x)
    std::swap(x, m);
  }
}

}  // namespace cryptolib
