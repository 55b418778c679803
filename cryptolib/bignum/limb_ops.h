// 64-bit limbs inside the number kernels. Numbers cross every interface as
// little-endian 32-bit words; on a little-endian machine words 2i and 2i+1
// are exactly the bytes of limb i, so a kernel copies its operands into limb
// arrays, works two words at a time with unsigned __int128 products and
// copies the words of its result back.
//
// Everything here runs in constant time: no branch and no memory index
// depends on the values, only on the (public) lengths. Conditional steps are
// done with all-ones / all-zero masks.
#pragma once

#include <cstdint>
#include <cstring>

namespace cryptolib::limbs {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "limbs are read straight from little-endian words");

using u64 = uint64_t;
using u128 = unsigned __int128;

// Limbs holding `words` 32-bit words.
constexpr int LimbsOf(int words) { return (words + 1) / 2; }

// dst[0 ... LimbsOf(words) - 1] = the words of src; an odd count leaves the
// upper half of the last limb zero.
inline void Load(u64* dst, const uint32_t* src, int words) {
  dst[LimbsOf(words) - 1] = 0;
  std::memcpy(dst, src, sizeof(uint32_t) * static_cast<size_t>(words));
}

// dst[0 ... LimbsOf(words) - 1] = words first ... first + words - 1 of the
// limbs src, starting at any word, not only at a limb's first.
inline void LoadWords(u64* dst, const u64* src, int first, int words) {
  dst[LimbsOf(words) - 1] = 0;
  std::memcpy(dst, reinterpret_cast<const unsigned char*>(src) + sizeof(uint32_t) * static_cast<size_t>(first),
              sizeof(uint32_t) * static_cast<size_t>(words));
}

// The low `words` words of the limbs src.
inline void Store(uint32_t* dst, const u64* src, int words) {
  std::memcpy(dst, src, sizeof(uint32_t) * static_cast<size_t>(words));
}

// All ones when x is zero, zero otherwise.
inline u64 MaskIfZero(u64 x) { return ((x | (0 - x)) >> 63) - 1; }

// All ones when a == b.
inline u64 MaskIfEqual(u64 a, u64 b) { return MaskIfZero(a ^ b); }

// r = a + b over n limbs; returns the carry (0 or 1).
inline u64 Add(u64* r, const u64* a, const u64* b, int n) {
  u64 carry = 0;
  for (int i = 0; i < n; ++i) {
    const u128 s = static_cast<u128>(a[i]) + b[i] + carry;
    r[i] = static_cast<u64>(s);
    carry = static_cast<u64>(s >> 64);
  }
  return carry;
}

// r = a - b over n limbs; returns the borrow (0 or 1).
inline u64 Sub(u64* r, const u64* a, const u64* b, int n) {
  u64 borrow = 0;
  for (int i = 0; i < n; ++i) {
    const u128 d = static_cast<u128>(a[i]) - b[i] - borrow;
    r[i] = static_cast<u64>(d);
    borrow = static_cast<u64>(d >> 64) & 1u;
  }
  return borrow;
}

// r = a - b over n limbs, n known when compiled; returns the borrow (0 or
// 1). Unrolled: on x86-64 one SBB chain, where the loop above keeps its
// borrow in a register at some four cycles a limb.
template <int n>
inline u64 SubFixed(u64* r, const u64* a, const u64* b) {
#if defined(__x86_64__)
  unsigned char borrow = 0;
#pragma GCC unroll 128
  for (int i = 0; i < n; ++i) {
    unsigned long long d;
#if defined(__clang__)
    borrow = __builtin_ia32_subborrow_u64(borrow, a[i], b[i], &d);
#else
    borrow = __builtin_ia32_sbb_u64(borrow, a[i], b[i], &d);
#endif
    r[i] = d;
  }
  return borrow;
#else
  return Sub(r, a, b, n);
#endif
}

// t[0 ... n - 1] = 0 by 16-byte stores, n known when compiled: the
// compiler turns a zeroed array of a few hundred bytes into REP STOSQ,
// whose start-up costs more than the stores.
template <int n>
inline void ZeroFixed(u64* t) {
  typedef u64 Pair __attribute__((vector_size(16)));
  const Pair zero = {0, 0};
#pragma GCC unroll 128
  for (int i = 0; i + 1 < n; i += 2) std::memcpy(t + i, &zero, sizeof zero);
  if constexpr (n % 2 != 0) t[n - 1] = 0;
}

// a += carry from limb 0 up to limb n - 1, through every limb; returns what
// leaves the top.
inline u64 AddCarry(u64* a, u64 carry, int n) {
  for (int i = 0; i < n; ++i) {
    const u128 s = static_cast<u128>(a[i]) + carry;
    a[i] = static_cast<u64>(s);
    carry = static_cast<u64>(s >> 64);
  }
  return carry;
}

// r = mask ? a : b over n limbs, mask all ones or zero.
inline void Select(u64* r, u64 mask, const u64* a, const u64* b, int n) {
  for (int i = 0; i < n; ++i) r[i] = (a[i] & mask) | (b[i] & ~mask);
}

// r = mask ? a : b over n limbs, n even and known when compiled, two limbs
// a 128-bit vector: the limb loop above stays scalar, at eight instructions
// a limb.
template <int n>
inline void SelectFixed(u64* r, u64 mask, const u64* a, const u64* b) {
  static_assert(n % 2 == 0, "limbs are taken two at a time");
  typedef u64 Pair __attribute__((vector_size(16)));
  const Pair both = {mask, mask};
#pragma GCC unroll 64
  for (int i = 0; i < n; i += 2) {
    Pair x, y;
    std::memcpy(&x, a + i, sizeof x);
    std::memcpy(&y, b + i, sizeof y);
    const Pair picked = y ^ ((x ^ y) & both);
    std::memcpy(r + i, &picked, sizeof picked);
  }
}

// -m0^-1 mod 2^64 for an odd m0: Newton's iteration x = x (2 - m0 x) doubles
// the correct low bits of the inverse, from the 5 that (3 m0) xor 2 has.
inline u64 NegInverse64(u64 m0) {
  u64 x = (m0 * 3) ^ 2;  // correct to 5 bits
  for (int i = 0; i < 4; ++i) x *= 2 - m0 * x;
  return 0 - x;
}

}  // namespace cryptolib::limbs
