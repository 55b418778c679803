#include "cryptolib/sym/kalyna/kalyna_gfni_params.h"

#include <cstring>

#include "cryptolib/sym/kalyna/kalyna_gfni_ops.h"

namespace cryptolib {
#if defined(__x86_64__)
namespace {

// Product in the AES field, as GF2P8MULB computes it.
constexpr uint8_t AesFieldTimes(uint8_t a, uint8_t b) { return kalyna_gfni::GfTimes(a, b, 0x1B); }

// The smallest root in the AES field of Kalyna's polynomial
// x^8 + x^4 + x^3 + x^2 + 1: the image of x under the isomorphism.
constexpr uint8_t KalynaRootInAesField() {
  for (uint32_t b = 2; b < 256; ++b) {
    uint8_t power[9] = {1};
    for (int k = 1; k <= 8; ++k) power[k] = AesFieldTimes(power[k - 1], uint8_t(b));
    if ((power[8] ^ power[4] ^ power[3] ^ power[2] ^ power[0]) == 0) return uint8_t(b);
  }
  return 0;
}

// A byte of Kalyna's field (bit k the coefficient of x^k) in the AES field:
// the sum of the root's powers.
struct TToAesField {
  uint8_t image[256];
  constexpr TToAesField() : image() {
    const uint8_t root = KalynaRootInAesField();
    uint8_t power[8] = {1};
    for (int k = 1; k < 8; ++k) power[k] = AesFieldTimes(power[k - 1], root);
    for (uint32_t v = 0; v < 256; ++v)
      for (int k = 0; k < 8; ++k)
        if ((v >> k) & 1) image[v] = uint8_t(image[v] ^ power[k]);
  }
};
constexpr TToAesField kToAesField{};
// x^7 * x = x^8 = x^4 + x^3 + x^2 + 1 in Kalyna's field.
static_assert(AesFieldTimes(kToAesField.image[0x80], kToAesField.image[0x02]) == kToAesField.image[0x1D]);

}  // namespace
#endif

void BuildKalynaGfniParams(const uint8_t sboxes[1024], const uint8_t matrix[64], KalynaGfniParams& p) {
  // One factor a term when matrix[r][r + d] is the same element in every row.
  bool circulant = true;
  for (uint32_t r = 0; r < 8; ++r)
    for (uint32_t j = 0; j < 8; ++j) circulant = circulant && matrix[8 * r + j] == matrix[(j + 8 - r) % 8];
  p.circulant = circulant;
  std::memcpy(p.sboxes, sboxes, sizeof p.sboxes);
  p.fromAesField = 0;
#if defined(__x86_64__)
  if (circulant) {
    for (uint32_t d = 0; d < 8; ++d) p.terms[d] = kalyna_gfni::TimesMatrix(matrix[d]);
    return;
  }
  for (uint32_t k = 0; k < 4; ++k)
    for (uint32_t v = 0; v < 256; ++v) p.sboxes[k][v] = kToAesField.image[sboxes[256 * k + v]];
  for (uint32_t d = 0; d < 8; ++d) {
    uint64_t factors = 0;
    for (uint32_t r = 0; r < 8; ++r) factors |= uint64_t(kToAesField.image[matrix[8 * r + (r + d) % 8]]) << (8 * r);
    p.terms[d] = factors;
  }
  // The inverse map by the images of the AES field's bits: bit j goes to the
  // byte of Kalyna's field whose image is 2^j.
  uint8_t preimage[8] = {};
  for (uint32_t v = 0; v < 256; ++v)
    for (int j = 0; j < 8; ++j)
      if (kToAesField.image[v] == uint8_t(1u << j)) preimage[j] = uint8_t(v);
  p.fromAesField = kalyna_gfni::LinearMatrix(preimage);
#else
  std::memset(p.terms, 0, sizeof p.terms);
#endif
}

}  // namespace cryptolib
