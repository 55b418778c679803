// Comparison whose running time does not depend on where two buffers differ
// (hash values, tags and check blocks are compared this way).
#pragma once

#include <cstddef>
#include <cstdint>

namespace cryptolib {

inline bool ConstantTimeEqual(const void* a, const void* b, std::size_t length) {
  const volatile uint8_t* x = static_cast<const volatile uint8_t*>(a);
  const volatile uint8_t* y = static_cast<const volatile uint8_t*>(b);
  uint8_t diff = 0;
  for (std::size_t i = 0; i < length; ++i) diff |= static_cast<uint8_t>(x[i] ^ y[i]);
  return diff == 0;
}

}  // namespace cryptolib

// Masks and selections for code that handles secrets: every word is read and
// written whatever the values, and no branch depends on them. The word loops
// are inlined into every caller, whose word count is usually a constant, so
// they unroll there rather than run as calls with a counted loop.
#define VY_WORD_LOOP [[gnu::always_inline]] inline

// All ones when bit 0 of bit is set, zero otherwise.
inline uint32_t MaskFromBit(uint32_t bit) { return 0u - (bit & 1u); }

// All ones when the count words at a are all zero, zero otherwise.
VY_WORD_LOOP uint32_t ZeroMask(const uint32_t* a, int count) {
  uint32_t acc = 0;
  for (int i = 0; i < count; ++i) acc |= a[i];
  return static_cast<uint32_t>((static_cast<uint64_t>(acc) - 1) >> 32);
}

// All ones when a equals b, zero otherwise.
inline uint32_t EqualMask(uint32_t a, uint32_t b) {
  const uint32_t d = a ^ b;
  return ZeroMask(&d, 1);
}

// r = a where mask is all ones, b where it is zero, over count words; r may
// be a or b.
VY_WORD_LOOP void SelectWords(uint32_t mask, const uint32_t* a, const uint32_t* b, uint32_t* r, int count) {
  for (int i = 0; i < count; ++i) r[i] = b[i] ^ (mask & (a[i] ^ b[i]));
}

// r = a - b over count words; returns the borrow out of the top word (1 when
// a < b). r may be a or b.
VY_WORD_LOOP uint32_t SubtractWords(const uint32_t* a, const uint32_t* b, uint32_t* r, int count) {
  uint32_t borrow = 0;
  for (int i = 0; i < count; ++i) {
    const uint64_t d = static_cast<uint64_t>(a[i]) - b[i] - borrow;
    r[i] = static_cast<uint32_t>(d);
    borrow = static_cast<uint32_t>(d >> 63);
  }
  return borrow;
}

// a = a + (b AND mask) over count words, the carry out of the top dropped.
VY_WORD_LOOP void AddMaskedWords(uint32_t* a, const uint32_t* b, uint32_t mask, int count) {
  uint64_t carry = 0;
  for (int i = 0; i < count; ++i) {
    carry += static_cast<uint64_t>(a[i]) + (b[i] & mask);
    a[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
}

// All ones when a < b as count-word numbers, zero otherwise: the borrow of
// a - b, taken through every word.
VY_WORD_LOOP uint32_t LessMask(const uint32_t* a, const uint32_t* b, int count) {
  uint32_t borrow = 0;
  for (int i = 0; i < count; ++i) borrow = static_cast<uint32_t>((static_cast<uint64_t>(a[i]) - b[i] - borrow) >> 63);
  return MaskFromBit(borrow);
}

// 1, 0 or -1 as a is above, equal to or below b (count words): every word is
// read and the order is decided by masks, not by where the words differ.
VY_WORD_LOOP int32_t CompareWordsConstantTime(const uint32_t* a, const uint32_t* b, int count) {
  // The borrows of a - b and of b - a, side by side in one pass.
  uint32_t below = 0;
  uint32_t above = 0;
  for (int i = 0; i < count; ++i) {
    below = static_cast<uint32_t>((static_cast<uint64_t>(a[i]) - b[i] - below) >> 63);
    above = static_cast<uint32_t>((static_cast<uint64_t>(b[i]) - a[i] - above) >> 63);
  }
  return static_cast<int32_t>(above) - static_cast<int32_t>(below);
}

// r = r - m when r >= m, r unchanged otherwise (count words): the masked
// final subtraction of modular arithmetic. Returns the mask of the
// subtraction taken.
VY_WORD_LOOP uint32_t SubtractIfNotBelow(uint32_t* r, const uint32_t* m, int count) {
  const uint32_t taken = ~LessMask(r, m, count);
  uint32_t borrow = 0;
  for (int i = 0; i < count; ++i) {
    const uint64_t d = static_cast<uint64_t>(r[i]) - (m[i] & taken) - borrow;
    r[i] = static_cast<uint32_t>(d);
    borrow = static_cast<uint32_t>(d >> 63);
  }
  return taken;
}

// Exchanges the count words of a and b where mask is all ones.
VY_WORD_LOOP void SwapWords(uint32_t mask, uint32_t* a, uint32_t* b, int count) {
  for (int i = 0; i < count; ++i) {
    const uint32_t d = mask & (a[i] ^ b[i]);
    a[i] ^= d;
    b[i] ^= d;
  }
}
