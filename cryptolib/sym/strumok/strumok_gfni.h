// Strumok's transform T on two words at once in one 128-bit register, on
// processors with AVX-512 VBMI and GFNI, without secret-dependent addresses
// or branches.
//
// T of a word is one Kalyna column: S-box (j mod 4) on byte j, then the
// matrix. The pair is a 16-byte block of two columns, substituted with the
// zero-masked two-register byte permutes over the S-boxes held whole in
// sixteen registers, and mixed as the sum of eight terms, each a rotation of
// the columns by d bytes and one GF2P8AFFINEQB (circulant matrix) or
// GF2P8MULB (any other, in the AES field and back) as
// kalyna_gfni_params.h describes.
#pragma once

#include <cstdint>

#include "cryptolib/sym/kalyna/kalyna_gfni_ops.h"
#include "cryptolib/sym/kalyna/kalyna_gfni_params.h"

namespace cryptolib {

// True when the processor has AVX-512 F/BW/VL, VBMI and GFNI and the portable
// code is not forced. Read once per process.
bool StrumokGfniInUse();

// y0 = T(x0), y1 = T(x1) under the parameters; callers check
// StrumokGfniInUse() first.
void StrumokTransformGfniPair(const KalynaGfniParams& params, uint64_t x0, uint64_t x1, uint64_t& y0, uint64_t& y1);

// The target of a function that runs the register form: on its declaration
// too, as clang takes a member's target from its first declaration.
#if defined(__x86_64__)
#define VY_STRUMOK_GFNI_RUN VY_GFNI
#else
#define VY_STRUMOK_GFNI_RUN
#endif

#if defined(__x86_64__)

// The S-boxes and the terms in registers, loaded once for a run of
// clockings rather than at every pair.
struct StrumokGfniRegisters {
  kalyna_gfni::TSBoxRegisters boxes;
  __m128i terms[8];
  __m128i fromAesField;
};

VY_GFNI_INLINE StrumokGfniRegisters LoadStrumokGfni(const KalynaGfniParams& p) {
  using namespace kalyna_gfni;
  StrumokGfniRegisters r;
  r.boxes = LoadSBoxes(p.sboxes);
#pragma GCC unroll 8
  for (int d = 0; d < 8; ++d) r.terms[d] = Broadcast<__m128i>(p.terms[d]);
  r.fromAesField = Broadcast<__m128i>(p.fromAesField);
  return r;
}

// The pair on registers already loaded, in the form of the matrix the
// parameters were made for. Byte r of the rotation by d bytes is byte r + d
// of its column; the eight terms are independent and summed in a two-level
// tree.
template <bool Circulant>
VY_GFNI_INLINE void StrumokTransformGfniPair(const StrumokGfniRegisters& g, uint64_t x0, uint64_t x1, uint64_t& y0,
                                             uint64_t& y1) {
  using namespace kalyna_gfni;
  const __m128i s = Substitute<2>(_mm_set_epi64x(static_cast<long long>(x1), static_cast<long long>(x0)), g.boxes);
  const __m128i a = Xor3(MixTerm<Circulant>(s, g.terms[0]), MixTerm<Circulant>(RotateColumns<8>(s), g.terms[1]),
                         MixTerm<Circulant>(RotateColumns<16>(s), g.terms[2]));
  const __m128i b = Xor3(MixTerm<Circulant>(RotateColumns<24>(s), g.terms[3]),
                         MixTerm<Circulant>(RotateColumns<32>(s), g.terms[4]),
                         MixTerm<Circulant>(RotateColumns<40>(s), g.terms[5]));
  __m128i y = Xor3(a, b,
                   Xor(MixTerm<Circulant>(RotateColumns<48>(s), g.terms[6]),
                       MixTerm<Circulant>(RotateColumns<56>(s), g.terms[7])));
  if constexpr (!Circulant) y = MapBytesBy(y, g.fromAesField);
  y0 = static_cast<uint64_t>(_mm_cvtsi128_si64(y));
  y1 = static_cast<uint64_t>(_mm_extract_epi64(y, 1));
}

#endif

}  // namespace cryptolib
