// curve25519's ladders on both limb fields under valgrind's memcheck: the
// scalar is marked undefined, so a branch or a memory address that depends
// on it or on the ladder's state fails the run. Valgrind's virtual processor
// reports no ADX, so the dispatcher's X25519 agreement (consttime_agreement)
// takes the 51-bit limbs there; the 64-bit limbs, whose MULX and ADCX/ADOX
// valgrind still executes, are called here directly. Run natively the 64-bit
// case needs a processor with them. Valgrind runs no AVX-512, so the IFMA
// ladder is not among them. Each result is RFC 7748's.
#include <gtest/gtest.h>
#include <valgrind/memcheck.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cryptolib/common/cpu_features.h"
#include "cryptolib/rfc7748/x25519_fast.h"

namespace cryptolib::x25519_memcheck_test {
namespace {

using Ladder = void (*)(const uint32_t*, const uint32_t*, uint32_t*);
using Multiplier = void (*)(const uint32_t*, const uint32_t*, const uint32_t*, uint32_t*, uint32_t*);
using Decompressor = bool (*)(const uint32_t*, uint32_t*);

// 64 hex digits, the little-endian bytes of a value, as eight words.
void Words(const char* hex, uint32_t w[8]) {
  uint8_t bytes[32];
  for (int i = 0; i < 32; ++i) std::sscanf(hex + 2 * i, "%2hhx", &bytes[i]);
  std::memcpy(w, bytes, sizeof bytes);
}

// RFC 7748's first X25519 vector: the ladder's u of k P, then k (u, v),
// whose u is the same.
void CheckSecretScalar(Ladder ladder, Multiplier multiply, Decompressor decompress) {
  uint32_t k[8], u[8], v[8], expected[8], out[8], ru[8], rv[8];
  Words("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4", k);
  Words("e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c", u);
  Words("c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552", expected);
  k[0] &= ~7u;
  k[7] = (k[7] & 0x7FFFFFFFu) | 0x40000000u;
  ASSERT_TRUE(decompress(u, v));
  VALGRIND_MAKE_MEM_UNDEFINED(k, sizeof k);
  ladder(u, k, out);
  multiply(u, v, k, ru, rv);
  VALGRIND_MAKE_MEM_DEFINED(out, sizeof out);
  VALGRIND_MAKE_MEM_DEFINED(ru, sizeof ru);
  EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0);
  EXPECT_EQ(std::memcmp(ru, expected, sizeof ru), 0);
}

TEST(SecretX25519Limbs, Limbs51) {
  CheckSecretScalar(x25519_fast::portable::LadderU, x25519_fast::portable::Multiply,
                    x25519_fast::portable::Decompress);
}

#if defined(__x86_64__)
TEST(SecretX25519Limbs, Limbs64) {
  if (!RUNNING_ON_VALGRIND && !(CpuHas(CpuFeature::kBmi2) && CpuHas(CpuFeature::kAdx)))
    GTEST_SKIP() << "no MULX/ADX on this processor, or the portable code is forced";
  CheckSecretScalar(x25519_fast::mulx_adx::LadderU, x25519_fast::mulx_adx::Multiply,
                    x25519_fast::mulx_adx::Decompress);
}
#endif

}  // namespace
}  // namespace cryptolib::x25519_memcheck_test
