// A Kalyna round key repeated over a batch of row registers (kalyna_lanes.h,
// kalyna_wide_lanes.h) is the same 16 bytes in every 128-bit lane of row r:
// byte k is row r of key column k % Nb. Each 16-byte part of the key
// (columns 2c, 2c + 1) gives its bytes of that pattern by one byte shuffle,
// so no transposition of a whole batch is needed per key.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace cryptolib {

template <uint32_t Nb>
struct TKalynaKeyRowIndex {
  alignas(16) uint8_t index[8][Nb / 2][16];
};

template <uint32_t Nb>
constexpr TKalynaKeyRowIndex<Nb> MakeKalynaKeyRowIndex() {
  TKalynaKeyRowIndex<Nb> t{};
  for (uint32_t r = 0; r < 8; ++r)
    for (uint32_t c = 0; c < Nb / 2; ++c)
      for (uint32_t k = 0; k < 16; ++k) {
        const uint32_t column = k % Nb;
        t.index[r][c][k] = column / 2 == c ? uint8_t(8 * (column % 2) + r) : 0x80;
      }
  return t;
}
template <uint32_t Nb>
constexpr TKalynaKeyRowIndex<Nb> kKalynaKeyRowIndex = MakeKalynaKeyRowIndex<Nb>();

// The 16-byte pattern of row r of the key's columns.
template <uint32_t Nb>
__attribute__((target("avx2"), always_inline)) inline __m128i KalynaKeyRowPattern(const uint64_t* key, int r) {
  __m128i pattern = _mm_setzero_si128();
#pragma GCC unroll 4
  for (uint32_t c = 0; c < Nb / 2; ++c) {
    const __m128i part = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key + 2 * c));
    const __m128i index = _mm_load_si128(reinterpret_cast<const __m128i*>(kKalynaKeyRowIndex<Nb>.index[r][c]));
    pattern = _mm_or_si128(pattern, _mm_shuffle_epi8(part, index));
  }
  return pattern;
}

}  // namespace cryptolib
#endif
