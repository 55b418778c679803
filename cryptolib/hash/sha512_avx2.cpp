#include "cryptolib/hash/sha512_avx2.h"

#include <array>

#include "cryptolib/common/cpu_features.h"
#include "cryptolib/common/vector_wipe.h"
#include "cryptolib/hash/sha2.h"
#include "cryptolib/hash/sha2_rounds.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define VY_SHA512_TARGET __attribute__((target("avx2,bmi,bmi2")))
#define VY_SHA512_INLINE __attribute__((target("avx2,bmi,bmi2"), always_inline)) inline
// The same code compiled for AVX-512VL: 32 vector registers, so that the
// schedule kept beside the rounds needs no stack slots, and one-instruction
// rotations.
#define VY_SHA512_AVX512VL_TARGET __attribute__((target("avx2,bmi,bmi2,avx512f,avx512vl")))
#endif

namespace cryptolib {

bool Sha512Avx2InUse() {
#if defined(__x86_64__)
  static const bool inUse =
      CpuHas(CpuFeature::kAvx2) && CpuHas(CpuFeature::kBmi1) && CpuHas(CpuFeature::kBmi2);
  return inUse;
#else
  return false;
#endif
}

bool Sha512Avx512VlInUse() {
#if defined(__x86_64__)
  static const bool inUse = Sha512Avx2InUse() && CpuHas(CpuFeature::kAvx512Vl);
  return inUse;
#else
  return false;
#endif
}

#if defined(__x86_64__)

namespace {

using sha2_rounds::Rotr;

// The big sigmas as three independent rotations: with RORX none needs a
// copy of x, and the round's chain through e is two steps shorter than with
// the nested form.
struct Sha512FlatSigmas {
  static uint64_t Sigma0(uint64_t x) { return Rotr(x, 28) ^ Rotr(x, 34) ^ Rotr(x, 39); }
  static uint64_t Sigma1(uint64_t x) { return Rotr(x, 14) ^ Rotr(x, 18) ^ Rotr(x, 41); }
};

template <int N>
VY_SHA512_INLINE __m256i VecRor64(__m256i x) {
  return _mm256_or_si256(_mm256_srli_epi64(x, N), _mm256_slli_epi64(x, 64 - N));
}
// The rotation by 8 moves whole bytes: one byte shuffle in place of two
// shifts and an OR.
VY_SHA512_INLINE __m256i VecRor64By8(__m256i x) {
  const __m256i bytes = _mm256_setr_epi8(1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8, 1, 2, 3, 4, 5, 6, 7, 0,
                                         9, 10, 11, 12, 13, 14, 15, 8);
  return _mm256_shuffle_epi8(x, bytes);
}
VY_SHA512_INLINE __m256i Sha512VecSigma0(__m256i x) {
  return _mm256_xor_si256(_mm256_xor_si256(VecRor64<1>(x), VecRor64By8(x)), _mm256_srli_epi64(x, 7));
}
VY_SHA512_INLINE __m256i Sha512VecSigma1(__m256i x) {
  return _mm256_xor_si256(_mm256_xor_si256(VecRor64<19>(x), VecRor64<61>(x)), _mm256_srli_epi64(x, 6));
}

// Maj(a, b, c) = (a & (b ^ c)) + (b & c): the two terms have no bit in
// common, so their sum is their XOR, and only the AND waits for a; or Maj =
// ((a ^ b) & (b ^ c)) ^ b. Each round leaves the next one's b ^ c and b & c
// (its own a ^ b and a & b), so c itself is not read.
struct Sha512MajTerms {
  uint64_t bXorC, bAndC;
};

// One round as sha2_rounds::Sha2Round computes it, the sums grouped for the
// two chains that bound the rounds when the schedule beside them needs no
// stack slots (AVX-512VL). The new e is d + h + K + W, which does not wait
// for e, plus Ch(e, f, g) (two steps from e), plus Sigma1(e) (three:
// rotations, then two XORs). The new a is T1 + Maj(a, b, c) + Sigma0(a), with
// T1 = new e - d: new e - (d - (b & c)), then a & (b ^ c) (one step from a),
// then Sigma0(a) (three); it trails e by a step more, at the same pace. The
// empty statements keep the compiler from regrouping the sums.
VY_SHA512_INLINE void Sha512Round(uint64_t a, uint64_t b, uint64_t& d, uint64_t e, uint64_t f, uint64_t g,
                                  uint64_t& h, uint64_t kw, Sha512MajTerms& maj) {
  uint64_t newE = d + (h + kw);
  __asm__("" : "+r"(newE));
  newE += g ^ (e & (f ^ g));
  __asm__("" : "+r"(newE));
  newE += Sha512FlatSigmas::Sigma1(e);
  uint64_t newA = newE - (d - maj.bAndC);
  __asm__("" : "+r"(newA));
  newA += a & maj.bXorC;
  __asm__("" : "+r"(newA));
  d = newE;
  h = newA + Sha512FlatSigmas::Sigma0(a);
  maj.bXorC = a ^ b;
  maj.bAndC = a & b;
}

// The schedule's memory: for a pair, slot j (32 bytes) holds W + K of words
// 2j and 2j + 1 of the first block, then of the second, as one schedule
// register holds them, so that a step stores its result with one 256-bit
// store (two 128-bit halves cost an extraction and a store more each step).
// A last single block keeps only its own words (the low half), 16 bytes a
// slot, and leaves half as much to clear.
constexpr int kPairSlotWords = 4;
constexpr int kSingleSlotWords = 2;
constexpr int kSlots = 40;

// Words 2j and 2j + 1 of both blocks (or of the single block) plus their
// constants (k at K[2j]) to their slot.
template <int SlotWords>
VY_SHA512_INLINE void Sha512StoreWk(__m256i v, const uint64_t* k, uint64_t* slot) {
  const __m256i kk = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(k)));
  const __m256i sum = _mm256_add_epi64(v, kk);
  if constexpr (SlotWords == kPairSlotWords) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(slot), sum);
  } else {
    _mm_store_si128(reinterpret_cast<__m128i*>(slot), _mm256_castsi256_si128(sum));
  }
}

// W[t] + K[t] of two blocks, one step (two words of each block) at a time,
// to slot t / 2. Register j mod 8 holds the words 2j, 2j + 1 of the first
// block in its low half and of the second in its high half; the schedule of
// words t and t + 1 needs words t - 1 and t - 2 only through sigma1, so a
// register is one step: X[j] = X[j - 8] + sigma0(W[t-15], W[t-14]) +
// (W[t-7], W[t-6]) + sigma1(X[j - 1]). The register is named at compile
// time (Slot = j mod 8); the step's constants and slot come as pointers, so
// that the steps can sit in a loop without index arithmetic. A last single
// block runs in both halves.
template <int SlotWords>
struct Sha512TwoBlockSchedule {
  static constexpr int kSteps = 40;
  const uint8_t* first;
  const uint8_t* second;
  const uint64_t* k;
  uint64_t* wk;
  __m256i x[8];

  // Steps 0 to 7: the message words themselves.
  template <int Slot>
  VY_SHA512_INLINE void Load() {
    const __m256i byteSwap = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4,
                                              3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    const __m256i v = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(second + 16 * Slot),
                                          reinterpret_cast<const __m128i*>(first + 16 * Slot));
    x[Slot] = _mm256_shuffle_epi8(v, byteSwap);
    Sha512StoreWk<SlotWords>(x[Slot], k + 2 * Slot, wk + SlotWords * Slot);
  }

  // Steps 8 to 39, j mod 8 being Slot; stepK and slot are the step's own.
  template <int Slot>
  VY_SHA512_INLINE void Compute(const uint64_t* stepK, uint64_t* slot) {
    const __m256i w15 = _mm256_alignr_epi8(x[(Slot + 1) & 7], x[Slot], 8);
    const __m256i w7 = _mm256_alignr_epi8(x[(Slot + 5) & 7], x[(Slot + 4) & 7], 8);
    x[Slot] = _mm256_add_epi64(_mm256_add_epi64(x[Slot], Sha512VecSigma0(w15)),
                               _mm256_add_epi64(w7, Sha512VecSigma1(x[(Slot + 7) & 7])));
    Sha512StoreWk<SlotWords>(x[Slot], stepK, slot);
  }
};

// What runs beside the rounds of one pass of eight: a step before every
// second round, I = 0 to 3 within the pass. Kind tells which steps the pass
// holds, at compile time: kLoadSteps, kLowSlots or kHighSlots (computed
// steps in registers 0 to 3 or 4 to 7), or kNoSteps.
enum PassKind { kLoadSteps, kLowSlots, kHighSlots, kNoSteps };

// No schedule to run beside the rounds.
struct Sha512NoSchedule {
  static constexpr bool kHasSteps = false;
  template <PassKind Kind, int I>
  VY_SHA512_INLINE void Step(const uint64_t*, uint64_t*) {}
};

// A pair's schedule among the rounds of its own first block, one pass
// (four steps, eight rounds) ahead of the rounds that read it: the steps of
// the first pass only load, and run before the rounds start. A pass is given
// the constants and slots of its own rounds (steps 4p to 4p + 3 for pass p)
// and computes the four steps after them. The barrier after each step keeps
// the rounds reading W + K from memory; the compiler would otherwise move
// each word to a scalar register with an extraction.
template <int SlotWords>
struct Sha512ScheduleAhead {
  static constexpr bool kHasSteps = true;
  Sha512TwoBlockSchedule<SlotWords>& schedule;

  VY_SHA512_INLINE void Start() {
    schedule.template Load<0>();
    schedule.template Load<1>();
    schedule.template Load<2>();
    schedule.template Load<3>();
    __asm__ volatile("" : : : "memory");
  }
  template <PassKind Kind, int I>
  VY_SHA512_INLINE void Step(const uint64_t* passK, uint64_t* passSlots) {
    const uint64_t* stepK = passK + 2 * (4 + I);
    uint64_t* slot = passSlots + SlotWords * (4 + I);
    if constexpr (Kind == kLoadSteps) schedule.template Load<4 + I>();
    if constexpr (Kind == kLowSlots) schedule.template Compute<I>(stepK, slot);
    if constexpr (Kind == kHighSlots) schedule.template Compute<4 + I>(stepK, slot);
    if constexpr (Kind != kNoSteps) __asm__ volatile("" : : : "memory");
  }
};

// The 80 rounds of one block (Block 0 or 1 of the pair: which half of each
// slot it reads; slots of SlotWords words) from its W + K, with the steps
// of a pair's schedule spread among them (four every eight rounds): the
// rounds are one dependent chain on the scalar units, the schedule runs on
// the vector units, and the processor overlaps the two. The passes with the
// schedule are a loop of two: fully unrolled they are some twelve kilobytes
// of code, beyond what the processor keeps decoded. The rounds alone are a
// loop of sixteen rounds a turn. Each pass reads and writes at fixed offsets
// from pointers that move on by a turn's words.
template <int Block, int SlotWords, class Schedule>
VY_SHA512_INLINE void Sha512Rounds(uint64_t* state, uint64_t* wk, const uint64_t* k, Schedule& schedule) {
  uint64_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4], f = state[5], g = state[6],
           h = state[7];
  Sha512MajTerms maj{b ^ c, b & c};
  // Eight rounds a pass (four slots): the names come back to their places.
  const auto pass = [&]<PassKind Kind>(uint64_t* w, const uint64_t* passK)
                        __attribute__((target("avx2,bmi,bmi2"), always_inline)) {
    // Step I, then rounds 2I and 2I + 1 of the pass from slot I (the words
    // of its block's half), the state named two places on from the last.
    const auto twoRounds = [&]<int I>(uint64_t& sa, uint64_t& sb, uint64_t& sc, uint64_t& sd, uint64_t& se,
                                      uint64_t& sf, uint64_t& sg, uint64_t& sh)
                               __attribute__((target("avx2,bmi,bmi2"), always_inline)) {
      schedule.template Step<Kind, I>(passK, w);
      const uint64_t* slot = w + SlotWords * I + 2 * Block;
      Sha512Round(sa, sb, sd, se, sf, sg, sh, slot[0], maj);
      Sha512Round(sh, sa, sc, sd, se, sf, sg, slot[1], maj);
    };
    twoRounds.template operator()<0>(a, b, c, d, e, f, g, h);
    twoRounds.template operator()<1>(g, h, a, b, c, d, e, f);
    twoRounds.template operator()<2>(e, f, g, h, a, b, c, d);
    twoRounds.template operator()<3>(c, d, e, f, g, h, a, b);
  };
  constexpr int kPassWords = 4 * SlotWords;
  if constexpr (Schedule::kHasSteps) {
    // Pass 0 loads steps 4 to 7; passes 1 to 8 compute steps 8 to 39, two
    // passes a turn so that the registers come back to their names; pass 9
    // has no step left.
    pass.template operator()<kLoadSteps>(wk, k);
    uint64_t* w = wk + kPassWords;
    const uint64_t* passK = k + 8;
#pragma GCC unroll 1
    for (int turn = 0; turn < 4; ++turn) {
      pass.template operator()<kLowSlots>(w, passK);
      pass.template operator()<kHighSlots>(w + kPassWords, passK + 8);
      w += 2 * kPassWords;
      passK += 16;
    }
    pass.template operator()<kNoSteps>(w, passK);
  } else {
    uint64_t* w = wk;
#pragma GCC unroll 1
    for (int turn = 0; turn < 5; ++turn) {
      pass.template operator()<kNoSteps>(w, k);
      pass.template operator()<kNoSteps>(w + kPassWords, k);
      w += 2 * kPassWords;
    }
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

// The rounds of the block at first and, when kBoth, of the one after it:
// the schedule of both among the rounds of the first.
template <bool kBoth>
VY_SHA512_INLINE void CompressPair(uint64_t state[8], const uint8_t* first, const uint64_t* k, uint64_t* wk) {
  constexpr int kSlotWords = kBoth ? kPairSlotWords : kSingleSlotWords;
  Sha512TwoBlockSchedule<kSlotWords> schedule{first, kBoth ? first + 128 : first, k, wk, {}};
  Sha512ScheduleAhead<kSlotWords> ahead{schedule};
  ahead.Start();
  Sha512Rounds<0, kSlotWords>(state, wk, k, ahead);
  if constexpr (kBoth) {
    Sha512NoSchedule none;
    Sha512Rounds<1, kSlotWords>(state, wk, k, none);
  }
}

// Pairs of blocks, then a last single block.
VY_SHA512_INLINE void CompressPairs(uint64_t state[8], const uint8_t* data, size_t blocks) {
  if (blocks == 0) return;
  const uint64_t* k = TSha2<uint64_t, 64>::GetRoundConstants();
  alignas(32) uint64_t wk[kSlots * kPairSlotWords];
  for (size_t pair = 0; 2 * pair + 1 < blocks; ++pair) CompressPair<true>(state, data + 256 * pair, k, wk);
  if (blocks % 2 != 0) CompressPair<false>(state, data + 128 * (blocks - 1), k, wk);
  // The schedule words give the message back. A single block alone wrote the
  // first half.
  if (blocks > 1) WipeAlignedAvx2(wk, sizeof wk);
  else WipeAlignedAvx2(wk, sizeof wk / 2);
}

}  // namespace

const uint64_t* Sha512ConstantPairs() {
  alignas(32) static const std::array<uint64_t, kSlots * kPairSlotWords> pairs = [] {
    const uint64_t* k = TSha2<uint64_t, 64>::GetRoundConstants();
    std::array<uint64_t, kSlots * kPairSlotWords> twice{};
    for (int j = 0; j < kSlots; ++j) {
      for (int half = 0; half < 2; ++half) {
        twice[kPairSlotWords * j + 2 * half] = k[2 * j];
        twice[kPairSlotWords * j + 2 * half + 1] = k[2 * j + 1];
      }
    }
    return twice;
  }();
  return pairs.data();
}

VY_SHA512_TARGET void Sha512CompressAvx2(uint64_t state[8], const uint8_t* data, size_t blocks) {
  if (blocks == 0) return;
  alignas(32) uint64_t wk[2 * kSlots * kPairSlotWords];
  vy_sha512_avx2_blocks(state, data, blocks, wk, Sha512ConstantPairs());
  // A call of one block or of an even count cleared what it wrote among its
  // last rounds.
  if (blocks % 2 != 0 && blocks > 1) WipeAlignedAvx2(wk, sizeof wk);
}

VY_SHA512_AVX512VL_TARGET void Sha512CompressAvx512Vl(uint64_t state[8], const uint8_t* data, size_t blocks) {
  CompressPairs(state, data, blocks);
}

#else

void Sha512CompressAvx2(uint64_t*, const uint8_t*, size_t) {}
void Sha512CompressAvx512Vl(uint64_t*, const uint8_t*, size_t) {}

#endif

}  // namespace cryptolib
