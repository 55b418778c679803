#include "cryptolib/sym/modes/gcm_aesni.h"

#include <cstring>

#include "cryptolib/sym/modes/gcm_clmul_kernels.h"
#include "cryptolib/sym/modes/gcm_vaes.h"

namespace cryptolib {

#if defined(__x86_64__) || defined(__i386__)

#define VY_GCM_TARGET __attribute__((target("aes,pclmul,ssse3,sse4.1")))
#define VY_GCM_INLINE __attribute__((target("aes,pclmul,ssse3,sse4.1"), always_inline)) inline

namespace {

using namespace ghash_clmul;

// Blocks in flight, one GHASH power each.
constexpr std::size_t kLanes = kGhashPowers;

VY_GCM_INLINE __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
VY_GCM_INLINE __m128i RoundKey(const uint32_t* roundKeys, int r) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(roundKeys) + r);
}
// The round keys are read from the (wiped) key schedule at each use; the
// empty asm keeps the compiler from copying them into spilled stack slots.
VY_GCM_INLINE const uint32_t* Opaque(const uint32_t* p) {
  asm("" : "+r"(p));
  return p;
}

// The counter is held byte-reversed, so that the big-endian last word of the
// block is the low 32-bit lane and inc32 is one 32-bit add.
VY_GCM_INLINE __m128i Reverse(__m128i v) {
  return _mm_shuffle_epi8(v, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

// The next eight counter blocks through the cipher into b. With Hash, the
// eight blocks at `hashed` join the GHASH accumulator meanwhile, one
// multiplication between two rounds, and one reduction at the end.
template <int Rounds, bool Hash>
VY_GCM_INLINE void Batch(const uint32_t* rk, __m128i& counter, __m128i (&b)[kLanes], const GhashClmulKey& key,
                         __m128i& acc, const uint8_t* hashed) {
  static_assert(Rounds > int(kLanes), "a multiplication fits between every two rounds");
  const __m128i k0 = RoundKey(rk, 0);
#pragma GCC unroll 8
  for (std::size_t i = 0; i < kLanes; ++i)
    b[i] = _mm_xor_si128(Reverse(_mm_add_epi32(counter, _mm_set_epi32(0, 0, 0, int(i)))), k0);
  counter = _mm_add_epi32(counter, _mm_set_epi32(0, 0, 0, int(kLanes)));
  WideProduct p;
  if constexpr (Hash) MultiplyAdd(p, _mm_xor_si128(acc, LoadLanes(hashed)), Power(key, kLanes - 1));
#pragma GCC unroll 14
  for (int r = 1; r < Rounds; ++r) {
    const __m128i k = RoundKey(rk, r);
#pragma GCC unroll 8
    for (std::size_t i = 0; i < kLanes; ++i) b[i] = _mm_aesenc_si128(b[i], k);
    if constexpr (Hash) {
      if (r < int(kLanes)) MultiplyAdd(p, LoadLanes(hashed + 16 * r), Power(key, kLanes - 1 - r));
    }
  }
  const __m128i kLast = RoundKey(rk, Rounds);
#pragma GCC unroll 8
  for (std::size_t i = 0; i < kLanes; ++i) b[i] = _mm_aesenclast_si128(b[i], kLast);
  if constexpr (Hash) acc = Reduce(p);
}

// out = in XOR the first n keystream blocks of b.
VY_GCM_INLINE void XorStore(uint8_t* out, const uint8_t* in, const __m128i (&b)[kLanes], std::size_t n) {
#pragma GCC unroll 8
  for (std::size_t i = 0; i < n; ++i)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), _mm_xor_si128(b[i], Load(in + 16 * i)));
}

// Encrypting, each batch hashes the ciphertext the batch before it wrote (the
// first hashes nothing, the last is hashed after the loop with the partial
// batch); decrypting, each batch hashes its own input, read before it is
// overwritten.
template <int Rounds, bool Encrypt>
VY_GCM_TARGET void CtrHash(const uint32_t* roundKeys, const uint8_t* counterBlock, const GhashClmulKey& key,
                           uint8_t* x, const uint8_t* in, uint8_t* out, std::size_t count) {
  __m128i counter = Reverse(Load(counterBlock));
  __m128i acc = LoadLanes(x);
  __m128i b[kLanes];
  std::size_t done = 0;
  if (Encrypt && count >= kLanes) {
    Batch<Rounds, false>(Opaque(roundKeys), counter, b, key, acc, nullptr);
    XorStore(out, in, b, kLanes);
    done = kLanes;
  }
  for (; count - done >= kLanes; done += kLanes) {
    const uint8_t* hashed = Encrypt ? out + 16 * (done - kLanes) : in + 16 * done;
    Batch<Rounds, true>(Opaque(roundKeys), counter, b, key, acc, hashed);
    XorStore(out + 16 * done, in + 16 * done, b, kLanes);
  }
  const std::size_t rest = count - done;
  if (!Encrypt) acc = HashBlocks(acc, key, in + 16 * done, rest);
  if (rest > 0) {
    Batch<Rounds, false>(Opaque(roundKeys), counter, b, key, acc, nullptr);
    XorStore(out + 16 * done, in + 16 * done, b, rest);
  }
  if (Encrypt) {
    const std::size_t from = done >= kLanes ? done - kLanes : 0;
    acc = HashBlocks(acc, key, out + 16 * from, count - from);
  }
  StoreLanes(x, acc);
}

template <bool Encrypt>
void ByRounds(const uint32_t* roundKeys, uint32_t rounds, const uint8_t* counterBlock, const GhashClmulKey& key,
              uint8_t* x, const uint8_t* in, uint8_t* out, std::size_t count) {
  switch (rounds) {
    case 10: CtrHash<10, Encrypt>(roundKeys, counterBlock, key, x, in, out, count); break;
    case 12: CtrHash<12, Encrypt>(roundKeys, counterBlock, key, x, in, out, count); break;
    default: CtrHash<14, Encrypt>(roundKeys, counterBlock, key, x, in, out, count); break;
  }
}

// The 256-bit batches first where that width runs, then the 128-bit pass
// from the counter block after them.
template <bool Encrypt>
void Pass(const uint32_t* roundKeys, uint32_t rounds, const uint8_t* counterBlock, GhashClmulKey& key, uint8_t* x,
          const uint8_t* in, uint8_t* out, std::size_t count, GcmAesWidth width) {
  std::size_t done = 0;
  if (width == GcmAesWidth::kYmm && GcmVaesInUse()) {
    const auto batches = Encrypt ? &GcmVaesEncryptBatches : &GcmVaesDecryptBatches;
    done = batches(roundKeys, rounds, counterBlock, key, x, in, out, count);
  }
  if (done == count) return;
  alignas(16) uint8_t next[16];
  std::memcpy(next, counterBlock, 16);
  const uint32_t word = (uint32_t(next[12]) << 24 | uint32_t(next[13]) << 16 | uint32_t(next[14]) << 8 | next[15]) +
                        uint32_t(done);
  for (int k = 0; k < 4; ++k) next[12 + k] = uint8_t(word >> (24 - 8 * k));
  ByRounds<Encrypt>(roundKeys, rounds, next, key, x, in + 16 * done, out + 16 * done, count - done);
}

}  // namespace

bool GcmAesWidthInUse(GcmAesWidth width) {
  return width == GcmAesWidth::kXmm || GcmVaesInUse();
}
GcmAesWidth GcmAesFastestWidth() { return GcmVaesInUse() ? GcmAesWidth::kYmm : GcmAesWidth::kXmm; }

void GcmAesNiEncrypt(const uint32_t* roundKeys, uint32_t rounds, const uint8_t counterBlock[16], GhashClmulKey& key,
                     uint8_t x[16], const uint8_t* in, uint8_t* out, std::size_t count, GcmAesWidth width) {
  Pass<true>(roundKeys, rounds, counterBlock, key, x, in, out, count, width);
}
void GcmAesNiDecrypt(const uint32_t* roundKeys, uint32_t rounds, const uint8_t counterBlock[16], GhashClmulKey& key,
                     uint8_t x[16], const uint8_t* in, uint8_t* out, std::size_t count, GcmAesWidth width) {
  Pass<false>(roundKeys, rounds, counterBlock, key, x, in, out, count, width);
}

#else  // no AES-NI or PCLMULQDQ on this architecture: the callers' checks are false.

bool GcmAesWidthInUse(GcmAesWidth) { return false; }
GcmAesWidth GcmAesFastestWidth() { return GcmAesWidth::kXmm; }
void GcmAesNiEncrypt(const uint32_t*, uint32_t, const uint8_t*, GhashClmulKey&, uint8_t*, const uint8_t*, uint8_t*,
                     std::size_t, GcmAesWidth) {}
void GcmAesNiDecrypt(const uint32_t*, uint32_t, const uint8_t*, GhashClmulKey&, uint8_t*, const uint8_t*, uint8_t*,
                     std::size_t, GcmAesWidth) {}

#endif

}  // namespace cryptolib
