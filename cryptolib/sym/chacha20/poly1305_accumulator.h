// The Poly1305 block step on 64-bit limbs: h = (h + m) r modulo 2^130 - 5,
// with r in two limbs and h in two limbs and a few bits above 2^128. Every
// step is the same instructions whatever the key and data (no branch, no
// table). CPoly1305 runs it for short runs and for the blocks its vector
// steps leave (poly1305_avx2.h).
#pragma once

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cstdint>
#include <cstring>

namespace cryptolib {

struct Poly1305Accumulator {
  using U128 = unsigned __int128;
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "blocks are read as little-endian words");

  static constexpr uint64_t kLimb26Mask = (uint64_t(1) << 26) - 1;  // a limb of the vector steps

  uint64_t r0 = 0, r1 = 0;
  uint64_t s1 = 0;  // r1 + r1 / 4: r1 2^128 = (5/4) r1 modulo p, exact as clamping clears r1's low bits
  uint64_t h0 = 0, h1 = 0, h2 = 0;

  static uint64_t Le64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  }
  // r = a + b + carry in; returns the carry out (one add-with-carry instruction).
  static unsigned char AddCarry(unsigned char carry, uint64_t a, uint64_t b, uint64_t& r) {
#if defined(__x86_64__)
    unsigned long long sum;
    carry = _addcarry_u64(carry, a, b, &sum);
    r = sum;
    return carry;
#else
    const U128 sum = static_cast<U128>(a) + b + carry;
    r = static_cast<uint64_t>(sum);
    return static_cast<unsigned char>(sum >> 64);
#endif
  }

  // Clamps r from the first 16 key bytes: the top four bits of its 32-bit
  // words and the low two bits of words 1-3 clear, so r0, r1 < 2^60 and r1
  // is a multiple of 4. Clears h.
  void Start(const uint8_t* key) {
    r0 = Le64(key) & 0x0FFFFFFC0FFFFFFFull;
    r1 = Le64(key + 8) & 0x0FFFFFFC0FFFFFFCull;
    s1 = r1 + (r1 >> 2);
    h0 = h1 = h2 = 0;
  }

  // h = (h + m) r for the 16-byte block m plus top * 2^128 (top 1 for whole
  // blocks). With h = h0 + h1 2^64 + h2 2^128 (h2 < 8), the terms at 2^128
  // and above fold by 2^130 = 5: h1 r1 2^128 = h1 s1 and h2 r1 2^192 =
  // h2 s1 2^64. The product's part from 2^130 up folds once more as 5 times
  // itself, leaving h2 <= 4: h stays below 5 * 2^128 < 2p, and h2 s1, h2 r0
  // fit in 64 bits.
  __attribute__((always_inline)) void Absorb(const uint8_t* m, uint64_t top) {
    unsigned char carry = AddCarry(0, h0, Le64(m), h0);
    carry = AddCarry(carry, h1, Le64(m + 8), h1);
    h2 += carry + top;

    const U128 d0 = U128(h0) * r0 + U128(h1) * s1;
    const U128 d1 = U128(h0) * r1 + U128(h1) * r0 + U128(h2 * s1) + static_cast<uint64_t>(d0 >> 64);
    const uint64_t d2 = h2 * r0 + static_cast<uint64_t>(d1 >> 64);
    h0 = static_cast<uint64_t>(d0);
    h1 = static_cast<uint64_t>(d1);

    const uint64_t fold = (d2 & ~uint64_t(3)) + (d2 >> 2);  // 5 * (d2 >> 2)
    carry = AddCarry(0, h0, fold, h0);
    carry = AddCarry(carry, h1, 0, h1);
    h2 = (d2 & 3) + carry;
  }

  // The vector steps' form: h0 + h1 2^64 + h2 2^128 in five limbs of radix
  // 2^26 (limb 4 below 2^27 when h2 <= 4).
  static void SplitLimbs26(uint64_t h0, uint64_t h1, uint64_t h2, uint64_t limbs[5]) {
    constexpr uint64_t kMask = kLimb26Mask;
    limbs[0] = h0 & kMask;
    limbs[1] = (h0 >> 26) & kMask;
    limbs[2] = ((h0 >> 52) | (h1 << 12)) & kMask;
    limbs[3] = (h1 >> 14) & kMask;
    limbs[4] = (h1 >> 40) | (h2 << 24);
  }

  // h from the vector steps' lanes summed, five limbs of radix 2^26 each
  // below 2^31: carried once round and joined into 64-bit words. The value
  // is then below 2^130 + 2^52, so h2 is at most 4.
  void JoinLimbs26(uint64_t d[5]) {
    constexpr uint64_t kMask = kLimb26Mask;
    for (int i = 0; i < 4; ++i) {
      d[i + 1] += d[i] >> 26;
      d[i] &= kMask;
    }
    d[0] += 5 * (d[4] >> 26);
    d[4] &= kMask;
    d[1] += d[0] >> 26;
    d[0] &= kMask;
    const U128 low = U128(d[0]) + (U128(d[1]) << 26) + (U128(d[2]) << 52);
    const U128 high = (low >> 64) + (U128(d[3]) << 14) + (U128(d[4]) << 40);
    h0 = static_cast<uint64_t>(low);
    h1 = static_cast<uint64_t>(high);
    h2 = static_cast<uint64_t>(high >> 64);
  }

  // h mod p in place for h = h0 + h1 2^64 + h2 2^128 < 2p: h + 5 - 2^130
  // where that is not negative (bit 130 of h + 5 set) and h otherwise,
  // chosen by mask.
  static void ReduceFully(uint64_t& h0, uint64_t& h1, uint64_t& h2) {
    uint64_t g0, g1;
    unsigned char carry = AddCarry(0, h0, 5, g0);
    carry = AddCarry(carry, h1, 0, g1);
    const uint64_t g2 = h2 + carry;
    const uint64_t useG = 0 - (g2 >> 2);
    h0 ^= useG & (h0 ^ g0);
    h1 ^= useG & (h1 ^ g1);
    h2 ^= useG & (h2 ^ (g2 & 3));
  }

  // tag = (h mod p + s) mod 2^128, s the last 16 key bytes.
  void Finish(const uint8_t* s, uint8_t tag[16]) const {
    uint64_t t0 = h0, t1 = h1, t2 = h2;
    ReduceFully(t0, t1, t2);
    const unsigned char carry = AddCarry(0, t0, Le64(s), t0);
    AddCarry(carry, t1, Le64(s + 8), t1);
    std::memcpy(tag, &t0, 8);
    std::memcpy(tag + 8, &t1, 8);
  }
};

}  // namespace cryptolib
