#include "cryptolib/sym/modes/gcm_vaes.h"

#include "cryptolib/common/cpu_features.h"
#include "cryptolib/sym/modes/gcm_clmul_kernels.h"

namespace cryptolib {

bool GcmVaesInUse() {
  static const bool inUse = CpuHas(CpuFeature::kVaesYmm) && CpuHas(CpuFeature::kVpclmulYmm);
  return inUse;
}

#if defined(__x86_64__) || defined(__i386__)

#define VY_VAES_TARGET __attribute__((target("vaes,vpclmulqdq,avx2,aes,pclmul,ssse3,sse4.1")))
#define VY_VAES_INLINE __attribute__((target("vaes,vpclmulqdq,avx2,aes,pclmul,ssse3,sse4.1"), always_inline)) inline

namespace {

using namespace ghash_clmul;

// Registers of blocks in flight, two blocks each.
constexpr std::size_t kRegs = kGcmVaesBatch / 2;
static_assert(kGcmVaesBatch == kGhashWidePowers, "one power of H a block of the batch");

// Each 128-bit lane byte-reversed: the counter's form (its big-endian last
// word the low 32 bits of the lane) and GHASH's lane form alike.
VY_VAES_INLINE __m256i ReverseLanes(__m256i v) {
  const __m256i reverse = _mm256_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,  //
                                          0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  return _mm256_shuffle_epi8(v, reverse);
}
VY_VAES_INLINE __m256i Load2(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
// Round key r in both lanes, read from the (wiped) schedule at each round.
VY_VAES_INLINE __m256i WideRoundKey(const uint32_t* rk, int r) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(rk) + r));
}
// The empty asm keeps the compiler from copying the round keys into stack
// slots.
VY_VAES_INLINE const uint32_t* Opaque(const uint32_t* p) {
  asm("" : "+r"(p));
  return p;
}
// H^(16 - 2j) and H^(15 - 2j): the powers of blocks 2j and 2j + 1 of a batch
// (the key sits in objects aligned to 16 bytes only).
VY_VAES_INLINE __m256i PowerPair(const GhashClmulKey& key, std::size_t j) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(key.widePowers[2 * j]));
}

// Two unreduced products side by side, summed lane by lane (set to zero by
// the code that uses it, which is compiled for AVX2).
struct WideProducts {
  __m256i low, mid, high;
};
VY_VAES_INLINE void MultiplyAdd2(WideProducts& acc, __m256i a, __m256i b) {
  acc.low = _mm256_xor_si256(acc.low, _mm256_clmulepi64_epi128(a, b, 0x00));
  acc.high = _mm256_xor_si256(acc.high, _mm256_clmulepi64_epi128(a, b, 0x11));
  acc.mid = _mm256_xor_si256(acc.mid, _mm256_xor_si256(_mm256_clmulepi64_epi128(a, b, 0x01),
                                                       _mm256_clmulepi64_epi128(a, b, 0x10)));
}
VY_VAES_INLINE __m128i FoldLanes(__m256i v) {
  return _mm_xor_si128(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}
VY_VAES_INLINE __m128i ReduceBoth(const WideProducts& p) {
  WideProduct sum;
  sum.low = FoldLanes(p.low);
  sum.mid = FoldLanes(p.mid);
  sum.high = FoldLanes(p.high);
  return Reduce(sum);
}

// The next sixteen counter blocks through the cipher into b (blocks 2i and
// 2i + 1 in b[i]); counter holds the next two counters, reversed, one a
// lane. With Hash, the sixteen blocks at `hashed` join the accumulator
// meanwhile, two a product between two rounds.
template <int Rounds, bool Hash>
VY_VAES_INLINE void Batch(const uint32_t* rk, __m256i& counter, __m256i (&b)[kRegs], const GhashClmulKey& key,
                          __m128i& acc, const uint8_t* hashed) {
  static_assert(Rounds > int(kRegs), "a product fits between every two rounds");
  const __m256i k0 = WideRoundKey(rk, 0);
#pragma GCC unroll 8
  for (std::size_t i = 0; i < kRegs; ++i) {
    const __m256i step = _mm256_set_epi32(0, 0, 0, int(2 * i), 0, 0, 0, int(2 * i));
    b[i] = _mm256_xor_si256(ReverseLanes(_mm256_add_epi32(counter, step)), k0);
  }
  counter = _mm256_add_epi32(counter, _mm256_set_epi32(0, 0, 0, int(kGcmVaesBatch), 0, 0, 0, int(kGcmVaesBatch)));
  WideProducts p{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
  if constexpr (Hash) {
    const __m256i first = _mm256_xor_si256(ReverseLanes(Load2(hashed)), _mm256_zextsi128_si256(acc));
    MultiplyAdd2(p, first, PowerPair(key, 0));
  }
#pragma GCC unroll 14
  for (int r = 1; r < Rounds; ++r) {
    const __m256i k = WideRoundKey(rk, r);
#pragma GCC unroll 8
    for (std::size_t i = 0; i < kRegs; ++i) b[i] = _mm256_aesenc_epi128(b[i], k);
    if constexpr (Hash) {
      if (r < int(kRegs)) MultiplyAdd2(p, ReverseLanes(Load2(hashed + 32 * r)), PowerPair(key, r));
    }
  }
  const __m256i kLast = WideRoundKey(rk, Rounds);
#pragma GCC unroll 8
  for (std::size_t i = 0; i < kRegs; ++i) b[i] = _mm256_aesenclast_epi128(b[i], kLast);
  if constexpr (Hash) acc = ReduceBoth(p);
}

VY_VAES_INLINE void XorStore(uint8_t* out, const uint8_t* in, const __m256i (&b)[kRegs]) {
#pragma GCC unroll 8
  for (std::size_t i = 0; i < kRegs; ++i)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * i), _mm256_xor_si256(b[i], Load2(in + 32 * i)));
}

// As the 128-bit pass: encrypting, each batch hashes the ciphertext of the
// batch before it and the last is hashed after the loop; decrypting, each
// batch hashes its own input, read before it is overwritten.
template <int Rounds, bool Encrypt>
VY_VAES_TARGET std::size_t CtrHash(const uint32_t* roundKeys, const uint8_t* counterBlock, const GhashClmulKey& key,
                                   uint8_t* x, const uint8_t* in, uint8_t* out, std::size_t count) {
  const std::size_t batches = count / kGcmVaesBatch * kGcmVaesBatch;
  if (batches == 0) return 0;
  const __m128i first = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(counterBlock)),
                                         _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
  __m256i counter = _mm256_add_epi32(_mm256_broadcastsi128_si256(first), _mm256_set_epi32(0, 0, 0, 1, 0, 0, 0, 0));
  __m128i acc = LoadLanes(x);
  __m256i b[kRegs];
  std::size_t done = 0;
  if (Encrypt) {
    Batch<Rounds, false>(Opaque(roundKeys), counter, b, key, acc, nullptr);
    XorStore(out, in, b);
    done = kGcmVaesBatch;
  }
  for (; done < batches; done += kGcmVaesBatch) {
    const uint8_t* hashed = Encrypt ? out + 16 * (done - kGcmVaesBatch) : in + 16 * done;
    Batch<Rounds, true>(Opaque(roundKeys), counter, b, key, acc, hashed);
    XorStore(out + 16 * done, in + 16 * done, b);
  }
  if (Encrypt) acc = HashBlocks(acc, key, out + 16 * (batches - kGcmVaesBatch), kGcmVaesBatch);
  StoreLanes(x, acc);
  _mm256_zeroupper();
  return batches;
}

template <bool Encrypt>
std::size_t ByRounds(const uint32_t* roundKeys, uint32_t rounds, const uint8_t* counterBlock, GhashClmulKey& key,
                     uint8_t* x, const uint8_t* in, uint8_t* out, std::size_t count) {
  if (count < kGcmVaesBatch) return 0;
  GhashClmulMakeWidePowers(key);
  switch (rounds) {
    case 10: return CtrHash<10, Encrypt>(roundKeys, counterBlock, key, x, in, out, count);
    case 12: return CtrHash<12, Encrypt>(roundKeys, counterBlock, key, x, in, out, count);
    default: return CtrHash<14, Encrypt>(roundKeys, counterBlock, key, x, in, out, count);
  }
}

}  // namespace

std::size_t GcmVaesEncryptBatches(const uint32_t* roundKeys, uint32_t rounds, const uint8_t counterBlock[16],
                                  GhashClmulKey& key, uint8_t x[16], const uint8_t* in, uint8_t* out,
                                  std::size_t count) {
  return ByRounds<true>(roundKeys, rounds, counterBlock, key, x, in, out, count);
}
std::size_t GcmVaesDecryptBatches(const uint32_t* roundKeys, uint32_t rounds, const uint8_t counterBlock[16],
                                  GhashClmulKey& key, uint8_t x[16], const uint8_t* in, uint8_t* out,
                                  std::size_t count) {
  return ByRounds<false>(roundKeys, rounds, counterBlock, key, x, in, out, count);
}

#else  // no VAES on this architecture: GcmVaesInUse() is false.

std::size_t GcmVaesEncryptBatches(const uint32_t*, uint32_t, const uint8_t*, GhashClmulKey&, uint8_t*,
                                  const uint8_t*, uint8_t*, std::size_t) {
  return 0;
}
std::size_t GcmVaesDecryptBatches(const uint32_t*, uint32_t, const uint8_t*, GhashClmulKey&, uint8_t*,
                                  const uint8_t*, uint8_t*, std::size_t) {
  return 0;
}

#endif

}  // namespace cryptolib
