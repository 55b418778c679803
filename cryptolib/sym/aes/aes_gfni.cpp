/*
 * Sends each GFNI AES call to the widest set of kernels the processor can run, chosen once and
 * then reused. AesGfniInUse is the gate: callers ask it first, because the entry points do not
 * check it themselves. Widest picks zmm, then ymm, then the legacy SSE kernels built here, and the
 * public routines pass their arguments on to it unchanged. On processors other than x86, stubs
 * keep the same interface.
 */
#include "cryptolib/sym/aes/aes_gfni.h"

#include "cryptolib/common/cpu_features.h"
#include "cryptolib/sym/aes/aes_gfni_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Legacy SSE encodings only: GFNI is found without AVX (Atom cores).
#define VY_AES_GFNI_TARGET __attribute__((target("gfni,ssse3")))
#define VY_AES_GFNI_INLINE __attribute__((target("gfni,ssse3"), always_inline)) inline
#include "cryptolib/sym/aes/aes_gfni_rounds.h"
#endif

namespace cryptolib {

bool AesGfniInUse() {
  static const bool inUse = CpuHas(CpuFeature::kGfni) && CpuHas(CpuFeature::kSsse3);
  return inUse;
}

#if defined(__x86_64__) || defined(__i386__)

namespace {

// Four blocks side by side: the latency of one block's inversions is
// filled with the others'.
constexpr size_t kXmmLanes = 4;

using LegacyXmm = aes_gfni::Xmm<false>;

// The word fills the low four bytes of the register; the other twelve are substituted as well, but
// only the low 32 bits are read back.
VY_AES_GFNI_TARGET uint32_t SubWord(uint32_t word) {
  const __m128i s = LegacyXmm::AffineInv<aes_gfni::kSboxConstant>(_mm_cvtsi32_si128(int(word)),
                                                                    LegacyXmm::Matrix(aes_gfni::kSboxMatrix));
  return uint32_t(_mm_cvtsi128_si32(s));
}

// The widest kernels this processor runs.
const AesGfniKernels& Widest() {
  // The initializer runs once, even with several threads, so later calls cost only the static's
  // check.
  static const AesGfniKernels* widest = [] {
    for (AesGfniWidth width : {AesGfniWidth::kZmm, AesGfniWidth::kYmm})
      if (const AesGfniKernels* k = AesGfniKernelsOf(width)) return k;
    // Taken directly rather than through AesGfniKernelsOf, so the pointer cannot be null.
    return &AesGfniXmmKernels();
  }();
  return *widest;
}

}  // namespace

// Makes no processor check of its own; AesGfniKernelsOf does that for callers who choose a width.
const AesGfniKernels& AesGfniXmmKernels() {
  static constexpr AesGfniKernels kernels = aes_gfni::kKernelsOf<LegacyXmm, kXmmLanes, LegacyXmm>;
  return kernels;
}

// Null means this processor cannot run that width, so test the result before use.
const AesGfniKernels* AesGfniKernelsOf(AesGfniWidth width) {
  if (!AesGfniInUse()) return nullptr;
  switch (width) {
    case AesGfniWidth::kXmm: return &AesGfniXmmKernels();
    case AesGfniWidth::kYmm: return CpuHas(CpuFeature::kAvx2) ? &AesGfniYmmKernels() : nullptr;
    case AesGfniWidth::kZmm:
      // Both features are required because the zmm kernels are compiled for BW and VL together.
      return CpuHas(CpuFeature::kAvx512Bw) && CpuHas(CpuFeature::kAvx512Vl) ? &AesGfniZmmKernels() : nullptr;
  }
  return nullptr;
}

// A lone block stays in an xmm register, the shortest latency.
void AesGfniEncryptEcb(const uint32_t* roundKeys, uint32_t rounds, const uint8_t* in, uint8_t* out, size_t count) {
  // A count of zero goes to encryptEcb, not to the one-block kernel.
  if (count == 1) Widest().encryptBlock(roundKeys, rounds, in, out);
  else Widest().encryptEcb(roundKeys, rounds, in, out, count);
}
void AesGfniDecryptEcb(const uint32_t* roundKeys, uint32_t rounds, const uint8_t* in, uint8_t* out, size_t count) {
  if (count == 1) Widest().decryptBlock(roundKeys, rounds, in, out);
  else Widest().decryptEcb(roundKeys, rounds, in, out, count);
}
void AesGfniEncryptCbc(const uint32_t* roundKeys, uint32_t rounds, uint8_t chain[16], const uint8_t* in,
                       uint8_t* out, size_t count) {
  // Each block needs the ciphertext before it, so encryption cannot run blocks side by side;
  // decryption can, as all its ciphertext is there from the start.
  Widest().encryptCbc(roundKeys, rounds, chain, in, out, count);
}
void AesGfniDecryptCbc(const uint32_t* roundKeys, uint32_t rounds, uint8_t chain[16], const uint8_t* in,
                       uint8_t* out, size_t count) {
  Widest().decryptCbc(roundKeys, rounds, chain, in, out, count);
}
void AesGfniCtr(const uint32_t* roundKeys, uint32_t rounds, uint8_t counterBlock[16], const uint8_t* in,
                uint8_t* out, size_t count) {
  Widest().ctr(roundKeys, rounds, counterBlock, in, out, count);
}
// Gives the internal SubWord the plain signature that ExpandKeyWords stores in its function
// pointer.
uint32_t AesGfniSubWord(uint32_t word) { return SubWord(word); }

#else

// Never reached: AesGfniInUse() is false here.
const AesGfniKernels* AesGfniKernelsOf(AesGfniWidth) { return nullptr; }
void AesGfniEncryptEcb(const uint32_t*, uint32_t, const uint8_t*, uint8_t*, size_t) {}
void AesGfniDecryptEcb(const uint32_t*, uint32_t, const uint8_t*, uint8_t*, size_t) {}
void AesGfniEncryptCbc(const uint32_t*, uint32_t, uint8_t*, const uint8_t*, uint8_t*, size_t) {}
void AesGfniDecryptCbc(const uint32_t*, uint32_t, uint8_t*, const uint8_t*, uint8_t*, size_t) {}
void AesGfniCtr(const uint32_t*, uint32_t, uint8_t*, const uint8_t*, uint8_t*, size_t) {}
// Returns the word unsubstituted, merely to satisfy the signature.
uint32_t AesGfniSubWord(uint32_t word) { return word; }

#endif

}  // namespace cryptolib
