#include "cryptolib/sym/aes/aes_gfni.h"

#include <cstring>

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

// One block a register.
struct Xmm {
  using Reg = __m128i;
  static constexpr size_t kBlocks = 1;
  static VY_AES_GFNI_INLINE Reg Zero() { return _mm_setzero_si128(); }
  static VY_AES_GFNI_INLINE Reg Load(const uint8_t* p, size_t) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static VY_AES_GFNI_INLINE void Store(uint8_t* p, Reg v, size_t) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  }
  static VY_AES_GFNI_INLINE Reg Key(const uint32_t* roundKeys, uint32_t r) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(roundKeys) + r);
  }
  static VY_AES_GFNI_INLINE Reg Bytes(const uint8_t (&b)[16]) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(b));
  }
  static VY_AES_GFNI_INLINE Reg Matrix(uint64_t m) { return _mm_set1_epi64x(static_cast<long long>(m)); }
  static VY_AES_GFNI_INLINE Reg Xor(Reg a, Reg b) { return _mm_xor_si128(a, b); }
  static VY_AES_GFNI_INLINE Reg Shuffle(Reg a, Reg order) { return _mm_shuffle_epi8(a, order); }
  template <int B>
  static VY_AES_GFNI_INLINE Reg Affine(Reg x, Reg m) {
    return _mm_gf2p8affine_epi64_epi8(x, m, B);
  }
  template <int B>
  static VY_AES_GFNI_INLINE Reg AffineInv(Reg x, Reg m) {
    return _mm_gf2p8affineinv_epi64_epi8(x, m, B);
  }
};

// Four blocks side by side: the latency of one block's inversions is
// filled with the others'.
constexpr size_t kXmmLanes = 4;

VY_AES_GFNI_TARGET void EncryptCbc(const uint32_t* roundKeys, uint32_t rounds, uint8_t chain[16],
                                   const uint8_t* in, uint8_t* out, size_t count) {
  __m128i b[1] = {Xmm::Load(chain, 1)};
  for (; count > 0; --count, in += 16, out += 16) {
    b[0] = _mm_xor_si128(b[0], Xmm::Load(in, 1));
    aes_gfni::EncryptRegisters<Xmm, 1>(roundKeys, rounds, b);
    Xmm::Store(out, b[0], 1);
  }
  Xmm::Store(chain, b[0], 1);
}

VY_AES_GFNI_TARGET uint32_t SubWord(uint32_t word) {
  const __m128i s = Xmm::AffineInv<aes_gfni::kSboxConstant>(_mm_cvtsi32_si128(int(word)),
                                                              Xmm::Matrix(aes_gfni::kSboxMatrix));
  return uint32_t(_mm_cvtsi128_si32(s));
}

// The widest kernels this processor runs.
const AesGfniKernels& Widest() {
  static const AesGfniKernels* widest = [] {
    for (AesGfniWidth width : {AesGfniWidth::kZmm, AesGfniWidth::kYmm})
      if (const AesGfniKernels* k = AesGfniKernelsOf(width)) return k;
    return &AesGfniXmmKernels();
  }();
  return *widest;
}

}  // namespace

const AesGfniKernels& AesGfniXmmKernels() {
  static constexpr AesGfniKernels kernels = aes_gfni::kKernelsOf<Xmm, kXmmLanes>;
  return kernels;
}

const AesGfniKernels* AesGfniKernelsOf(AesGfniWidth width) {
  if (!AesGfniInUse()) return nullptr;
  switch (width) {
    case AesGfniWidth::kXmm: return &AesGfniXmmKernels();
    case AesGfniWidth::kYmm: return CpuHas(CpuFeature::kAvx2) ? &AesGfniYmmKernels() : nullptr;
    case AesGfniWidth::kZmm:
      return CpuHas(CpuFeature::kAvx512Bw) && CpuHas(CpuFeature::kAvx512Vl) ? &AesGfniZmmKernels() : nullptr;
  }
  return nullptr;
}

// A lone block stays in an xmm register, the shortest latency.
void AesGfniEncryptEcb(const uint32_t* roundKeys, uint32_t rounds, const uint8_t* in, uint8_t* out, size_t count) {
  (count == 1 ? AesGfniXmmKernels() : Widest()).encryptEcb(roundKeys, rounds, in, out, count);
}
void AesGfniDecryptEcb(const uint32_t* roundKeys, uint32_t rounds, const uint8_t* in, uint8_t* out, size_t count) {
  (count == 1 ? AesGfniXmmKernels() : Widest()).decryptEcb(roundKeys, rounds, in, out, count);
}
void AesGfniEncryptCbc(const uint32_t* roundKeys, uint32_t rounds, uint8_t chain[16], const uint8_t* in,
                       uint8_t* out, size_t count) {
  EncryptCbc(roundKeys, rounds, chain, in, out, count);
}
void AesGfniDecryptCbc(const uint32_t* roundKeys, uint32_t rounds, uint8_t chain[16], const uint8_t* in,
                       uint8_t* out, size_t count) {
  (count == 1 ? AesGfniXmmKernels() : Widest()).decryptCbc(roundKeys, rounds, chain, in, out, count);
}
void AesGfniCtr(const uint32_t* roundKeys, uint32_t rounds, uint8_t counterBlock[16], const uint8_t* in,
                uint8_t* out, size_t count) {
  (count == 1 ? AesGfniXmmKernels() : Widest()).ctr(roundKeys, rounds, counterBlock, in, out, count);
}
uint32_t AesGfniSubWord(uint32_t word) { return SubWord(word); }

#else

// Never reached: AesGfniInUse() is false here.
const AesGfniKernels* AesGfniKernelsOf(AesGfniWidth) { return nullptr; }
void AesGfniEncryptEcb(const uint32_t*, uint32_t, const uint8_t*, uint8_t*, size_t) {}
void AesGfniDecryptEcb(const uint32_t*, uint32_t, const uint8_t*, uint8_t*, size_t) {}
void AesGfniEncryptCbc(const uint32_t*, uint32_t, uint8_t*, const uint8_t*, uint8_t*, size_t) {}
void AesGfniDecryptCbc(const uint32_t*, uint32_t, uint8_t*, const uint8_t*, uint8_t*, size_t) {}
void AesGfniCtr(const uint32_t*, uint32_t, uint8_t*, const uint8_t*, uint8_t*, size_t) {}
uint32_t AesGfniSubWord(uint32_t word) { return word; }

#endif

}  // namespace cryptolib
