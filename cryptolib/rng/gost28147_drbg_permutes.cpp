#include "cryptolib/rng/gost28147_drbg_permutes.h"

#include "cryptolib/common/byte_order.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/sym/gost28147/gost28147_permute_chain.h"

#if defined(__x86_64__)
// See gost28147_permute_steps.h.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "cryptolib/sym/gost28147/gost28147_nibble_form.h"
#include "cryptolib/sym/gost28147/gost28147_permute_steps.h"
#define VY_DRBG_PERMUTES 1
#endif

namespace cryptolib {
#ifdef VY_DRBG_PERMUTES
namespace {

using namespace gost28147_permute;
using gost28147_nibble_form::Encipher;

VY_GOST_PERMUTE_ENTRY void RunPermutes(const CGOST2814789& cipher, const uint8_t i[8], uint8_t v[8], uint8_t x[8],
                                       uint8_t* out, uint32_t count) {
  const TTables t = LoadTables(cipher.permuteTable);
  __m128i k[8];
  LoadKeys(cipher.key, k);
  const __m128i i1 = Spread(bytes::LoadLe32(i)), i2 = Spread(bytes::LoadLe32(i + 4));
  __m128i v1 = Spread(bytes::LoadLe32(v)), v2 = Spread(bytes::LoadLe32(v + 4));
  __m128i x1 = Spread(bytes::LoadLe32(x)), x2 = Spread(bytes::LoadLe32(x + 4));
  for (uint32_t n = 0; n < count; ++n) {
    // Bits enter from the right, so the first one made ends as bit 7: 1 followed by seven zeros
    // gives 0x80.
    uint32_t byte = 0;
    for (int bit = 0; bit < 8; ++bit) {
      __m128i a = _mm_xor_si128(i1, v1), b = _mm_xor_si128(i2, v2);
      Encipher<TPermuteForm>(t, k, a, b);
      // The halves leave Encipher exchanged, so b is the first word of X.
      x1 = b;
      x2 = a;
      // This needs the X just made, so the two encryptions cannot run side by side.
      a = _mm_xor_si128(i1, x1);
      b = _mm_xor_si128(i2, x2);
      Encipher<TPermuteForm>(t, k, a, b);
      v1 = b;
      v2 = a;
      // Bit 0 of X's first byte is bit 0 of its nibble form.
      byte = (byte << 1) | (uint32_t(_mm_cvtsi128_si32(x1)) & 1);
    }
    out[n] = uint8_t(byte);
  }
  // Storing V and X lets the next call continue the chain.
  bytes::StoreLe32(v, Gather(v1));
  bytes::StoreLe32(v + 4, Gather(v2));
  bytes::StoreLe32(x, Gather(x1));
  bytes::StoreLe32(x + 4, Gather(x2));
  SecureWipe(k, sizeof k);
}

}  // namespace

bool Gost28147DrbgPermutesAvailable() { return Gost28147PermuteChainAvailable(); }

void Gost28147DrbgBytesPermutes(const CGOST2814789& cipher, const uint8_t i[8], uint8_t v[8], uint8_t x[8],
                                uint8_t* out, uint32_t count) {
  RunPermutes(cipher, i, v, x, out, count);
}
#else
bool Gost28147DrbgPermutesAvailable() { return false; }
// Never reached: the caller checks Gost28147DrbgPermutesAvailable() first.
void Gost28147DrbgBytesPermutes(const CGOST2814789&, const uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint32_t) {}
#endif

}  // namespace cryptolib
