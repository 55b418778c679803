// Strumok's transform T on two words at once in one 128-bit register, on
// processors with AVX-512 VBMI and GFNI, without secret-dependent addresses
// or branches.
//
// T of a word is one Kalyna column: S-box (j mod 4) on byte j, then the
// matrix. The pair is a 16-byte block of two columns, substituted with the
// zero-masked two-register byte permutes over the S-boxes held whole in
// sixteen registers, and mixed as the sum of eight terms, each a rotation of
// the columns and one GF2P8AFFINEQB by the bit matrix of multiplication by
// one element of the matrix's first row. That sum is the matrix product only
// for a circulant matrix (each row the one above rotated right by a byte);
// for any other the tables say so and the caller keeps its other forms.
#pragma once

#include <cstdint>

#include "cryptolib/sym/kalyna/kalyna_gfni_ops.h"

namespace cryptolib {

struct StrumokGfniTables {
  // The S-boxes this form looks up, copied when the object's parameters
  // take effect.
  alignas(16) uint8_t sboxes[4][256];
  // termMatrices[d]: multiplication by element d of the matrix's first row,
  // as a GF2P8AFFINEQB bit matrix, in both 64-bit halves.
  alignas(16) uint64_t termMatrices[8][2];
  // Whether the matrix is circulant, so that this form applies.
  bool circulant;
};

void BuildStrumokGfniTables(const uint8_t sboxes[1024], const uint8_t matrix[64], StrumokGfniTables& tables);

// True when the processor has AVX-512 F/BW/VL, VBMI and GFNI and the portable
// code is not forced. Read once per process.
bool StrumokGfniInUse();

// y0 = T(x0), y1 = T(x1); callers check StrumokGfniInUse() and
// tables.circulant first.
void StrumokTransformGfniPair(const StrumokGfniTables& tables, uint64_t x0, uint64_t x1, uint64_t& y0, uint64_t& y1);

// The target of a function that runs the register form: on its declaration
// too, as clang takes a member's target from its first declaration.
#if defined(__x86_64__)
#define VY_STRUMOK_GFNI_RUN VY_GFNI
#else
#define VY_STRUMOK_GFNI_RUN
#endif

#if defined(__x86_64__)

// The S-boxes and the term matrices in registers, loaded once for a run of
// clockings rather than at every pair.
struct StrumokGfniRegisters {
  kalyna_gfni::TSBoxRegisters boxes;
  __m128i terms[8];
};

VY_GFNI_INLINE StrumokGfniRegisters LoadStrumokGfni(const StrumokGfniTables& t) {
  StrumokGfniRegisters r;
  r.boxes = kalyna_gfni::LoadSBoxes(t.sboxes);
#pragma GCC unroll 8
  for (int d = 0; d < 8; ++d) r.terms[d] = _mm_load_si128(reinterpret_cast<const __m128i*>(t.termMatrices[d]));
  return r;
}

// The pair on registers already loaded. Byte r of the rotation by d bytes is
// byte r + d of its column; the eight terms are independent and summed in a
// two-level tree.
VY_GFNI_INLINE void StrumokTransformGfniPair(const StrumokGfniRegisters& g, uint64_t x0, uint64_t x1, uint64_t& y0,
                                             uint64_t& y1) {
  using namespace kalyna_gfni;
  const __m128i s = Substitute<2>(_mm_set_epi64x(static_cast<long long>(x1), static_cast<long long>(x0)), g.boxes);
  const __m128i a = Xor3(MapBytesBy(s, g.terms[0]), MapBytesBy(RotateColumns<8>(s), g.terms[1]),
                         MapBytesBy(RotateColumns<16>(s), g.terms[2]));
  const __m128i b = Xor3(MapBytesBy(RotateColumns<24>(s), g.terms[3]), MapBytesBy(RotateColumns<32>(s), g.terms[4]),
                         MapBytesBy(RotateColumns<40>(s), g.terms[5]));
  const __m128i y = Xor3(a, b, Xor(MapBytesBy(RotateColumns<48>(s), g.terms[6]), MapBytesBy(RotateColumns<56>(s), g.terms[7])));
  y0 = static_cast<uint64_t>(_mm_cvtsi128_si64(y));
  y1 = static_cast<uint64_t>(_mm_extract_epi64(y, 1));
}

#endif

}  // namespace cryptolib
