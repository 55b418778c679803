#include "cryptolib/sym/strumok/strumok_gfni.h"

#include <cstring>

#include "cryptolib/sym/kalyna/kalyna_gfni_block.h"
#include "cryptolib/sym/kalyna/kalyna_gfni_ops.h"

namespace cryptolib {

void BuildStrumokGfniTables(const uint8_t sboxes[1024], const uint8_t matrix[64], StrumokGfniTables& t) {
  std::memcpy(t.sboxes, sboxes, sizeof t.sboxes);
  // Output byte r = sum over d of matrix[r][r + d] * byte r + d: the terms
  // need matrix[r][r + d] to be the same element for every row r.
  bool circulant = true;
  for (uint32_t r = 0; r < 8; ++r)
    for (uint32_t j = 0; j < 8; ++j) circulant = circulant && matrix[8 * r + j] == matrix[(j + 8 - r) % 8];
  t.circulant = circulant;
#if defined(__x86_64__)
  for (uint32_t d = 0; d < 8; ++d) t.termMatrices[d][0] = t.termMatrices[d][1] = kalyna_gfni::TimesMatrix(matrix[d]);
#else
  std::memset(t.termMatrices, 0, sizeof t.termMatrices);
#endif
}

#if defined(__x86_64__)

bool StrumokGfniInUse() {
  static const bool inUse = KalynaGfniBlockAvailable();
  return inUse;
}

namespace {

using namespace kalyna_gfni;

VY_GFNI_INLINE __m128i Term(const StrumokGfniTables& t, int d, __m128i up) {
  return MapBytesBy(up, _mm_load_si128(reinterpret_cast<const __m128i*>(t.termMatrices[d])));
}

}  // namespace

// Byte r of up[d] is byte r + d of its column; the eight terms are
// independent and summed in a two-level tree.
VY_GFNI void StrumokTransformGfniPair(const StrumokGfniTables& t, uint64_t x0, uint64_t x1, uint64_t& y0,
                                      uint64_t& y1) {
  const TSBoxRegisters boxes = LoadSBoxes(t.sboxes);
  const __m128i s = Substitute<2>(_mm_set_epi64x(static_cast<long long>(x1), static_cast<long long>(x0)), boxes);
  const __m128i a = Xor3(Term(t, 0, s), Term(t, 1, RotateColumns<8>(s)), Term(t, 2, RotateColumns<16>(s)));
  const __m128i b = Xor3(Term(t, 3, RotateColumns<24>(s)), Term(t, 4, RotateColumns<32>(s)),
                         Term(t, 5, RotateColumns<40>(s)));
  const __m128i y = Xor3(a, b, Xor(Term(t, 6, RotateColumns<48>(s)), Term(t, 7, RotateColumns<56>(s))));
  y0 = static_cast<uint64_t>(_mm_cvtsi128_si64(y));
  y1 = static_cast<uint64_t>(_mm_extract_epi64(y, 1));
}

#else

bool StrumokGfniInUse() { return false; }
// Never reached: StrumokGfniInUse() is false here.
void StrumokTransformGfniPair(const StrumokGfniTables& t, uint64_t x0, uint64_t x1, uint64_t& y0, uint64_t& y1) {
  (void)t;
  y0 = x0;
  y1 = x1;
}

#endif

}  // namespace cryptolib
