#include "cryptolib/sym/strumok/strumok_gfni.h"

#include <cstring>

#include "cryptolib/sym/kalyna/kalyna_gfni_block.h"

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

VY_GFNI void StrumokTransformGfniPair(const StrumokGfniTables& t, uint64_t x0, uint64_t x1, uint64_t& y0,
                                      uint64_t& y1) {
  StrumokTransformGfniPair(LoadStrumokGfni(t), x0, x1, y0, y1);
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
