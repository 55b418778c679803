// The GFNI AES kernels two blocks to a ymm register (VEX GF2P8AFFINE*QB,
// byte shuffles within each 128-bit lane, masked moves for a last lone
// block). Chosen by aes_gfni.cpp where the processor has AVX2 but not
// AVX-512 BW/VL.
#include "cryptolib/sym/aes/aes_gfni_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#define VY_AES_GFNI_TARGET __attribute__((target("gfni,avx2")))
#define VY_AES_GFNI_INLINE __attribute__((target("gfni,avx2"), always_inline)) inline
#include "cryptolib/sym/aes/aes_gfni_rounds.h"

namespace cryptolib {
namespace {

struct Ymm {
  using Reg = __m256i;
  static constexpr size_t kBlocks = 2;
  // The 32-bit words of the first `blocks` blocks.
  static VY_AES_GFNI_INLINE Reg Words(size_t blocks) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(int(4 * blocks)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  }
  static VY_AES_GFNI_INLINE Reg Zero() { return _mm256_setzero_si256(); }
  static VY_AES_GFNI_INLINE Reg Load(const uint8_t* p, size_t blocks) {
    return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), Words(blocks));
  }
  static VY_AES_GFNI_INLINE void Store(uint8_t* p, Reg v, size_t blocks) {
    _mm256_maskstore_epi32(reinterpret_cast<int*>(p), Words(blocks), v);
  }
  static VY_AES_GFNI_INLINE Reg Key(const uint32_t* roundKeys, uint32_t r) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(roundKeys) + r));
  }
  static VY_AES_GFNI_INLINE Reg Bytes(const uint8_t (&b)[16]) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(b)));
  }
  static VY_AES_GFNI_INLINE Reg Matrix(uint64_t m) { return _mm256_set1_epi64x(static_cast<long long>(m)); }
  static VY_AES_GFNI_INLINE Reg Xor(Reg a, Reg b) { return _mm256_xor_si256(a, b); }
  static VY_AES_GFNI_INLINE Reg Xor3(Reg a, Reg b, Reg c) { return _mm256_xor_si256(a, _mm256_xor_si256(b, c)); }
  static VY_AES_GFNI_INLINE Reg Shuffle(Reg a, Reg order) { return _mm256_shuffle_epi8(a, order); }
  template <int B>
  static VY_AES_GFNI_INLINE Reg Affine(Reg x, Reg m) {
    return _mm256_gf2p8affine_epi64_epi8(x, m, B);
  }
  template <int B>
  static VY_AES_GFNI_INLINE Reg AffineInv(Reg x, Reg m) {
    return _mm256_gf2p8affineinv_epi64_epi8(x, m, B);
  }
};

// Registers in flight: eight blocks a group.
constexpr size_t kYmmLanes = 4;

}  // namespace

const AesGfniKernels& AesGfniYmmKernels() {
  static constexpr AesGfniKernels kernels = aes_gfni::kKernelsOf<Ymm, kYmmLanes, aes_gfni::Xmm<false>>;
  return kernels;
}

}  // namespace cryptolib

#endif
