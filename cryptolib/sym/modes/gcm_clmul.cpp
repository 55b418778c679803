/*
 * Prepares powers of the hash key H and folds data blocks into a running GHASH value with the
 * shared inline kernels. GhashClmulInit must come first, since hashing and the wide powers both
 * read key.powers. Bytes are reversed only on entry and exit; stored powers stay in lane form.
 */
#include "cryptolib/sym/modes/gcm_clmul.h"

#include "cryptolib/common/cpu_features.h"
#include "cryptolib/sym/modes/gcm_clmul_kernels.h"

namespace cryptolib {

bool GhashClmulInUse() {
  // The processor is queried on the first call only; later calls reuse the answer.
  static const bool use = CpuHas(CpuFeature::kPclmul);
  return use;
}

#if defined(__x86_64__) || defined(__i386__)

using namespace ghash_clmul;

namespace {
VY_CLMUL_INLINE __m128i Multiply(__m128i a, __m128i b) {
  WideProduct p;
  MultiplyAdd(p, a, b);
  return Reduce(p);
}
}  // namespace

__attribute__((target("pclmul,ssse3,sse4.1"))) void GhashClmulMultiply(uint8_t x[16], const uint8_t h[16]) {
  StoreLanes(x, Multiply(LoadLanes(x), LoadLanes(h)));
}

__attribute__((target("pclmul,ssse3,sse4.1"))) void GhashClmulInit(GhashClmulKey& key, const uint8_t h[16]) {
  const __m128i h1 = LoadLanes(h);
  __m128i power = h1;
  for (std::size_t i = 0; i < kGhashPowers; ++i) {
    // Each power builds on the one before, so the order matters; entry 0 is H itself.
    if (i > 0) power = Multiply(power, h1);
    _mm_store_si128(reinterpret_cast<__m128i*>(key.powers[i]), power);
  }
  // Without this, a rekeyed object would keep the wide powers of its former H.
  key.widePowersMade = false;
}

__attribute__((target("pclmul,ssse3,sse4.1"))) void GhashClmulMakeWidePowers(GhashClmulKey& key) {
  if (key.widePowersMade) return;
  const __m128i h8 = Power(key, kGhashPowers - 1);
  for (std::size_t i = 0; i < kGhashPowers; ++i) {
    const __m128i low = Power(key, i);  // H^(i + 1)
    _mm_store_si128(reinterpret_cast<__m128i*>(key.widePowers[kGhashWidePowers - 1 - i]), low);
    // H^(i + 1) times H^8 is H^(i + 9): i = 0 puts H at index 15 and H^9 at 7, i = 7 puts H^8 at 8
    // and H^16 at 0.
    _mm_store_si128(reinterpret_cast<__m128i*>(key.widePowers[kGhashPowers - 1 - i]), Multiply(low, h8));
  }
  key.widePowersMade = true;
}

__attribute__((target("pclmul,ssse3,sse4.1"))) void GhashClmulBlocks(uint8_t x[16], const GhashClmulKey& key,
                                                                       const uint8_t* data, std::size_t blocks) {
  // Zero blocks leave x unchanged, and long data may be split over calls by passing x on.
  StoreLanes(x, HashBlocks(LoadLanes(x), key, data, blocks));
}

#else  // no PCLMULQDQ on this architecture: GhashClmulInUse() is false and nothing calls these.

void GhashClmulMultiply(uint8_t*, const uint8_t*) {}
void GhashClmulInit(GhashClmulKey&, const uint8_t*) {}
void GhashClmulMakeWidePowers(GhashClmulKey&) {}
void GhashClmulBlocks(uint8_t*, const GhashClmulKey&, const uint8_t*, std::size_t) {}

#endif

}  // namespace cryptolib
