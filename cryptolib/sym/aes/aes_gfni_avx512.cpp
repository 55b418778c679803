// The GFNI AES kernels four blocks to a zmm register (EVEX GF2P8AFFINE*QB,
// byte shuffles within each 128-bit lane, masked loads and stores for the
// last blocks). Chosen by aes_gfni.cpp where the processor has AVX-512 BW/VL.
#include "cryptolib/sym/aes/aes_gfni_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#define VY_AES_GFNI_TARGET __attribute__((target("gfni,avx2,avx512f,avx512bw,avx512vl")))
#define VY_AES_GFNI_INLINE __attribute__((target("gfni,avx2,avx512f,avx512bw,avx512vl"), always_inline)) inline
#include "cryptolib/sym/aes/aes_gfni_rounds.h"

namespace cryptolib {
namespace {

struct Zmm {
  using Reg = __m512i;
  static constexpr size_t kBlocks = 4;
  static VY_AES_GFNI_INLINE __mmask16 Words(size_t blocks) { return __mmask16((1u << (4 * blocks)) - 1); }
  static VY_AES_GFNI_INLINE Reg Zero() { return _mm512_setzero_si512(); }
  static VY_AES_GFNI_INLINE Reg Load(const uint8_t* p, size_t blocks) {
    return _mm512_maskz_loadu_epi32(Words(blocks), p);
  }
  static VY_AES_GFNI_INLINE void Store(uint8_t* p, Reg v, size_t blocks) {
    _mm512_mask_storeu_epi32(p, Words(blocks), v);
  }
  // The zero-masked broadcast: the plain one's undefined source operand
  // trips -Wmaybe-uninitialized in GCC 12's header.
  static VY_AES_GFNI_INLINE Reg Every(__m128i block) { return _mm512_maskz_broadcast_i32x4(0xFFFF, block); }
  static VY_AES_GFNI_INLINE Reg Key(const uint32_t* roundKeys, uint32_t r) {
    return Every(_mm_load_si128(reinterpret_cast<const __m128i*>(roundKeys) + r));
  }
  static VY_AES_GFNI_INLINE Reg Bytes(const uint8_t (&b)[16]) {
    return Every(_mm_load_si128(reinterpret_cast<const __m128i*>(b)));
  }
  static VY_AES_GFNI_INLINE Reg Matrix(uint64_t m) { return _mm512_set1_epi64(static_cast<long long>(m)); }
  static VY_AES_GFNI_INLINE Reg Xor(Reg a, Reg b) { return _mm512_xor_si512(a, b); }
  static VY_AES_GFNI_INLINE Reg Xor3(Reg a, Reg b, Reg c) { return _mm512_ternarylogic_epi64(a, b, c, 0x96); }
  static VY_AES_GFNI_INLINE Reg Shuffle(Reg a, Reg order) { return _mm512_shuffle_epi8(a, order); }
  template <int B>
  static VY_AES_GFNI_INLINE Reg Affine(Reg x, Reg m) {
    return _mm512_gf2p8affine_epi64_epi8(x, m, B);
  }
  template <int B>
  static VY_AES_GFNI_INLINE Reg AffineInv(Reg x, Reg m) {
    return _mm512_gf2p8affineinv_epi64_epi8(x, m, B);
  }
};

// Registers in flight: sixteen blocks a group.
constexpr size_t kZmmLanes = 4;

}  // namespace

const AesGfniKernels& AesGfniZmmKernels() {
  static constexpr AesGfniKernels kernels = aes_gfni::kKernelsOf<Zmm, kZmmLanes, aes_gfni::Xmm<true>>;
  return kernels;
}

}  // namespace cryptolib

#endif
