/*
 * Encrypts and decrypts runs of 16-byte blocks with AES-NI in ECB, CBC and counter mode, over
 * round keys expanded by the caller. Each public routine passes through ByRounds, which turns the
 * run-time round count into a template argument, so the mode loops and the lane functions under
 * them are compiled once per key size. A mode loop loads blocks into an array of registers, has
 * EncryptLanes or DecryptLanes transform it in place, and stores the result. Chain and counter
 * blocks are read at the start and written back at the end, so a message can continue over several
 * calls.
 */
#include "cryptolib/sym/aes/aes_ni.h"

#include <type_traits>

#include "cryptolib/common/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// The target attribute lets these functions use AES instructions while the rest of the unit stays
// at the build's baseline. Both macros must name the same features, since an always_inline
// function cannot be inlined into a caller that lacks its target.
#define VY_AES_TARGET __attribute__((target("aes,sse4.1")))
#define VY_AES_INLINE __attribute__((target("aes,sse4.1"), always_inline)) inline
#endif

namespace cryptolib {

bool AesNiInUse() {
  static const bool inUse = CpuHas(CpuFeature::kAes);
  return inUse;
}

#if defined(__x86_64__) || defined(__i386__)

namespace {

// Blocks in flight: AESENC has a latency of several cycles and a throughput
// of one or two per cycle, so eight independent blocks keep the unit busy.
constexpr size_t kLanes = 8;

VY_AES_INLINE __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
VY_AES_INLINE void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
// An aligned load, so roundKeys must lie on a 16-byte boundary, unlike the data buffers. The cast
// comes before the addition, so r steps by four words: r = 2 reads words 8 to 11.
VY_AES_INLINE __m128i Key(const uint32_t* roundKeys, int r) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(roundKeys) + r);
}

// The round keys are read from the (wiped) key schedule at each use, never
// copied elsewhere; the empty asm keeps the compiler from hoisting them into
// spilled stack slots across iterations.
VY_AES_INLINE const uint32_t* Opaque(const uint32_t* p) {
  // "+r" tells the compiler that p may have changed, so keys loaded through it earlier cannot be
  // reused. This works only if the call stays inside the block loop.
  asm("" : "+r"(p));
  return p;
}

// With Rounds = 10, key 0 is XORed in, keys 1 to 9 go through AESENC, and key 10 through
// AESENCLAST, which leaves out MixColumns. Each round is applied to all lanes before the next one
// starts, which is what overlaps their latencies.
template <int Rounds, size_t N>
VY_AES_INLINE void EncryptLanes(const uint32_t* rk, __m128i (&b)[N]) {
  const __m128i k0 = Key(rk, 0);
#pragma GCC unroll 8
  for (size_t i = 0; i < N; ++i) b[i] = _mm_xor_si128(b[i], k0);
#pragma GCC unroll 14
  for (int r = 1; r < Rounds; ++r) {
    const __m128i k = Key(rk, r);
#pragma GCC unroll 8
    for (size_t i = 0; i < N; ++i) b[i] = _mm_aesenc_si128(b[i], k);
  }
  const __m128i kLast = Key(rk, Rounds);
#pragma GCC unroll 8
  for (size_t i = 0; i < N; ++i) b[i] = _mm_aesenclast_si128(b[i], kLast);
}

// Equivalent inverse cipher: the keys run from the last to the first.
template <int Rounds, size_t N>
VY_AES_INLINE void DecryptLanes(const uint32_t* rk, __m128i (&b)[N]) {
  const __m128i kFirst = Key(rk, Rounds);
#pragma GCC unroll 8
  for (size_t i = 0; i < N; ++i) b[i] = _mm_xor_si128(b[i], kFirst);
#pragma GCC unroll 14
  for (int r = Rounds - 1; r > 0; --r) {
    const __m128i k = Key(rk, r);
#pragma GCC unroll 8
    for (size_t i = 0; i < N; ++i) b[i] = _mm_aesdec_si128(b[i], k);
  }
  const __m128i k0 = Key(rk, 0);
#pragma GCC unroll 8
  for (size_t i = 0; i < N; ++i) b[i] = _mm_aesdeclast_si128(b[i], k0);
}

template <int Rounds, bool Encrypt>
VY_AES_TARGET void Ecb(const uint32_t* roundKeys, const uint8_t* in, uint8_t* out, size_t count) {
  // For 19 blocks this loop runs twice and leaves three to the single-block loop below.
  for (; count >= kLanes; count -= kLanes, in += 16 * kLanes, out += 16 * kLanes) {
    const uint32_t* rk = Opaque(roundKeys);
    __m128i b[kLanes];
#pragma GCC unroll 8
    // All eight inputs are in registers before the first store, so out may equal in.
    for (size_t i = 0; i < kLanes; ++i) b[i] = Load(in + 16 * i);
    if constexpr (Encrypt) EncryptLanes<Rounds>(rk, b);
    else DecryptLanes<Rounds>(rk, b);
#pragma GCC unroll 8
    for (size_t i = 0; i < kLanes; ++i) Store(out + 16 * i, b[i]);
  }
  for (; count > 0; --count, in += 16, out += 16) {
    __m128i b[1] = {Load(in)};
    if constexpr (Encrypt) EncryptLanes<Rounds>(Opaque(roundKeys), b);
    else DecryptLanes<Rounds>(Opaque(roundKeys), b);
    Store(out, b[0]);
  }
}

template <int Rounds>
VY_AES_TARGET void CbcEncrypt(const uint32_t* roundKeys, uint8_t* chain, const uint8_t* in, uint8_t* out,
                              size_t count) {
  // b[0] holds the chain value throughout: the IV at first, then the ciphertext just produced.
  // With count 0 the chain is written back unchanged.
  __m128i b[1] = {Load(chain)};
  for (; count > 0; --count, in += 16, out += 16) {
    b[0] = _mm_xor_si128(b[0], Load(in));
    EncryptLanes<Rounds>(Opaque(roundKeys), b);
    Store(out, b[0]);
  }
  Store(chain, b[0]);
}

template <int Rounds>
VY_AES_TARGET void CbcDecrypt(const uint32_t* roundKeys, uint8_t* chain, const uint8_t* in, uint8_t* out,
                              size_t count) {
  __m128i previous = Load(chain);
  for (; count >= kLanes; count -= kLanes, in += 16 * kLanes, out += 16 * kLanes) {
    __m128i c[kLanes], b[kLanes];
#pragma GCC unroll 8
    // c keeps the ciphertext, which the stores below overwrite when out equals in, and which the
    // neighbouring lane and the next group still need.
    for (size_t i = 0; i < kLanes; ++i) b[i] = c[i] = Load(in + 16 * i);
    DecryptLanes<Rounds>(Opaque(roundKeys), b);
    Store(out, _mm_xor_si128(b[0], previous));
#pragma GCC unroll 8
    for (size_t i = 1; i < kLanes; ++i) Store(out + 16 * i, _mm_xor_si128(b[i], c[i - 1]));
    previous = c[kLanes - 1];
  }
  for (; count > 0; --count, in += 16, out += 16) {
    const __m128i c = Load(in);
    __m128i b[1] = {c};
    DecryptLanes<Rounds>(Opaque(roundKeys), b);
    Store(out, _mm_xor_si128(b[0], previous));
    previous = c;
  }
  Store(chain, previous);
}

// The counter block is held byte-reversed, so that its last 8 bytes form the
// low 64-bit lane: _mm_add_epi64 then steps them modulo 2^64 without touching
// the first 8 bytes.
template <int Rounds>
VY_AES_TARGET void Ctr(const uint32_t* roundKeys, uint8_t* counterBlock, const uint8_t* in, uint8_t* out,
                       size_t count) {
  // _mm_set_epi8 takes the highest byte first, so result byte 0 comes from byte 15. The order is
  // its own inverse, and the same shuffle restores the big-endian form.
  const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  __m128i counter = _mm_shuffle_epi8(Load(counterBlock), reverse);
  for (; count >= kLanes; count -= kLanes, in += 16 * kLanes, out += 16 * kLanes) {
    __m128i b[kLanes];
#pragma GCC unroll 8
    // Lanes take counter + 0 to counter + 7. If the low half is 2^64 - 1, lane 0 uses it, lane 1
    // gets zero there, and the first 8 bytes stay the same.
    for (size_t i = 0; i < kLanes; ++i)
      b[i] = _mm_shuffle_epi8(_mm_add_epi64(counter, _mm_set_epi64x(0, static_cast<int64_t>(i))), reverse);
    counter = _mm_add_epi64(counter, _mm_set_epi64x(0, kLanes));
    EncryptLanes<Rounds>(Opaque(roundKeys), b);
#pragma GCC unroll 8
    for (size_t i = 0; i < kLanes; ++i) Store(out + 16 * i, _mm_xor_si128(b[i], Load(in + 16 * i)));
  }
  for (; count > 0; --count, in += 16, out += 16) {
    __m128i b[1] = {_mm_shuffle_epi8(counter, reverse)};
    counter = _mm_add_epi64(counter, _mm_set_epi64x(0, 1));
    EncryptLanes<Rounds>(Opaque(roundKeys), b);
    Store(out, _mm_xor_si128(b[0], Load(in)));
  }
  // The counter has already moved past the last block used, so the next call starts on fresh
  // keystream.
  Store(counterBlock, _mm_shuffle_epi8(counter, reverse));
}

// The round count picks the instance: f gets it as a compile-time constant.
template <class F>
void ByRounds(uint32_t rounds, F f) {
  // Any count other than 10 or 12 runs as 14 and reads fifteen round keys.
  switch (rounds) {
    case 10: f(std::integral_constant<int, 10>{}); break;
    case 12: f(std::integral_constant<int, 12>{}); break;
    default: f(std::integral_constant<int, 14>{}); break;
  }
}

}  // namespace

void AesNiEncryptEcb(const uint32_t* roundKeys, uint32_t rounds, const uint8_t* in, uint8_t* out, size_t count) {
  // The value of r is part of its type, so decltype(r)::value can serve as a template argument
  // although r is a function parameter.
  ByRounds(rounds, [&](auto r) { Ecb<decltype(r)::value, true>(roundKeys, in, out, count); });
}
void AesNiDecryptEcb(const uint32_t* roundKeys, uint32_t rounds, const uint8_t* in, uint8_t* out, size_t count) {
  // Decryption needs the inverse cipher's key schedule, not the one used to encrypt.
  ByRounds(rounds, [&](auto r) { Ecb<decltype(r)::value, false>(roundKeys, in, out, count); });
}
void AesNiEncryptCbc(const uint32_t* roundKeys, uint32_t rounds, uint8_t chain[16], const uint8_t* in,
                     uint8_t* out, size_t count) {
  ByRounds(rounds, [&](auto r) { CbcEncrypt<decltype(r)::value>(roundKeys, chain, in, out, count); });
}
void AesNiDecryptCbc(const uint32_t* roundKeys, uint32_t rounds, uint8_t chain[16], const uint8_t* in,
                     uint8_t* out, size_t count) {
  ByRounds(rounds, [&](auto r) { CbcDecrypt<decltype(r)::value>(roundKeys, chain, in, out, count); });
}
void AesNiCtr(const uint32_t* roundKeys, uint32_t rounds, uint8_t counterBlock[16], const uint8_t* in, uint8_t* out,
              size_t count) {
  // Counter mode encrypts the counter in both directions, so it takes the encryption keys for
  // decrypting too.
  ByRounds(rounds, [&](auto r) { Ctr<decltype(r)::value>(roundKeys, counterBlock, in, out, count); });
}

#else  // no AES-NI on this architecture: AesNiInUse() is false and nothing calls these.

void AesNiEncryptEcb(const uint32_t*, uint32_t, const uint8_t*, uint8_t*, size_t) {}
void AesNiDecryptEcb(const uint32_t*, uint32_t, const uint8_t*, uint8_t*, size_t) {}
void AesNiEncryptCbc(const uint32_t*, uint32_t, uint8_t*, const uint8_t*, uint8_t*, size_t) {}
void AesNiDecryptCbc(const uint32_t*, uint32_t, uint8_t*, const uint8_t*, uint8_t*, size_t) {}
void AesNiCtr(const uint32_t*, uint32_t, uint8_t*, const uint8_t*, uint8_t*, size_t) {}

#endif

}  // namespace cryptolib
