// The IFMA power of mont_ifma.h. Every function that touches a vector is
// compiled for AVX-512 F/VL/IFMA through its own target attribute, so the
// rest of the library keeps the baseline instruction set and these run only
// after the run-time check.
//
// One Montgomery product, b's digits taken one at a time from the lowest
// (operand scanning): the accumulator X (D digits in V vectors) gets
// a b[i] and q m, q chosen so that digit 0 becomes a multiple of 2^52;
// then X moves down one digit. A 52x52-bit product has a low and a high
// half (VPMADD52LUQ, VPMADD52HUQ); the high half of digit j belongs to
// digit j + 1, so it is taken from the operand shifted up one lane, and
// both halves land in the same lane. q comes from digit 0 alone, on the
// scalar side, with the carry out of digit 0 kept there as well. The lanes
// are 64 bits wide and gather at most 4 D half-products of 52 bits, so no
// lane overflows before the end, where the digits are brought back to 52
// bits: one shift of every lane's excess, then the last carries of one,
// which can ripple through digits of all ones, by a carry-lookahead on the
// lane masks. No branch and no address depends on a value.
#include "cryptolib/bignum/mont_ifma.h"

#if defined(__x86_64__)

// GCC 12's AVX-512 headers start some intrinsics (shifts, lane moves) from
// a vector left undefined on purpose, which -Wuninitialized reports once
// they are inlined here.
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>

#include <cstring>

#include "cryptolib/bignum/mont_limbs.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/wiped_scratch.h"
#include "cryptolib/rings/exp/limb_secret_exp.h"

#define VY_IFMA __attribute__((target("avx512f,avx512vl,avx512ifma")))
#define VY_IFMA_INLINE __attribute__((target("avx512f,avx512vl,avx512ifma"), always_inline)) inline

namespace cryptolib::limbs {
namespace {

constexpr u64 kDigitMask = (u64{1} << 52) - 1;

template <int L>
struct TAmm52 {
  // Digits of the modulus's length and two bits more, so that 4m < R'.
  static constexpr int D = (64 * L + 2 + 51) / 52;
  // R' = 2^(64 L) 2^kExtraBits.
  static constexpr int kExtraBits = 52 * D - 64 * L;
  static_assert(kExtraBits >= 2 && kExtraBits < 64);
  // Vectors of eight lanes for D digits and one more: an operand shifted up
  // one lane keeps its top digit.
  static constexpr int V = (D + 8) / 8;
  static constexpr int kLanes = 8 * V;
  // Fixed windows of five bits: the scan of 32 entries costs a small part
  // of a product at these sizes.
  static constexpr int kWidth = 5;
  static constexpr int kEntries = 1 << kWidth;

  struct Modulus {
    alignas(64) u64 m[kLanes];
    alignas(64) u64 mUp[kLanes];  // m shifted up one digit
    u64 k0;                       // -m^-1 mod 2^52
  };

  struct Scratch {
    alignas(64) u64 table[kEntries][kLanes];
    alignas(64) u64 base[kLanes];
    alignas(64) u64 one[kLanes];
    alignas(64) u64 acc[kLanes];
    alignas(64) u64 factor[kLanes];
    Modulus mod;
  };

  // The 52-bit digits of an L-limb x; lanes from D up are zero.
  static void ToDigits(u64* d, const u64* x) {
    std::memset(d, 0, sizeof(u64) * kLanes);
    for (int j = 0; j < D && 52 * j < 64 * L; ++j) {
      const int limb = 52 * j / 64;
      const int offset = 52 * j % 64;
      u64 v = x[limb] >> offset;
      if (offset > 12 && limb + 1 < L) v |= x[limb + 1] << (64 - offset);
      d[j] = v & kDigitMask;
    }
  }

  // The L limbs of normalised digits whose value is below 2^(64 L).
  static void FromDigits(u64* x, const u64* d) {
    std::memset(x, 0, sizeof(u64) * L);
    for (int j = 0; j < D && 52 * j < 64 * L; ++j) {
      const int limb = 52 * j / 64;
      const int offset = 52 * j % 64;
      x[limb] |= d[j] << offset;
      if (offset > 12 && limb + 1 < L) x[limb + 1] |= d[j] >> (64 - offset);
    }
  }

  static void SetModulus(Modulus& mod, const u64* m) {
    ToDigits(mod.m, m);
    mod.mUp[0] = 0;
    for (int j = 1; j < kLanes; ++j) mod.mUp[j] = mod.m[j - 1];
    mod.k0 = NegInverse64(m[0]) & kDigitMask;
  }

  VY_IFMA_INLINE static void Load(__m512i* x, const u64* d) {
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) x[v] = _mm512_loadu_si512(d + 8 * v);
  }
  VY_IFMA_INLINE static void Store(u64* d, const __m512i* x) {
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) _mm512_storeu_si512(d + 8 * v, x[v]);
  }

  // out = in with every lane moved up one (lane 0 zero); out may be in.
  VY_IFMA_INLINE static void ShiftUp(__m512i* out, const __m512i* in) {
#pragma GCC unroll 8
    for (int v = V - 1; v > 0; --v) out[v] = _mm512_alignr_epi64(in[v], in[v - 1], 7);
    out[0] = _mm512_alignr_epi64(in[0], _mm512_setzero_si512(), 7);
  }

  // Digits of at most 64 bits brought to 52 bits, for a value below
  // 2^(52 D).
  VY_IFMA_INLINE static void Normalise(__m512i* x) {
    const __m512i mask = _mm512_set1_epi64(static_cast<long long>(kDigitMask));
    __m512i excess[V];
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) {
      excess[v] = _mm512_srli_epi64(x[v], 52);
      x[v] = _mm512_and_si512(x[v], mask);
    }
    ShiftUp(excess, excess);
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) x[v] = _mm512_add_epi64(x[v], excess[v]);
    // Now a digit is at most 2^52 + 2^12: it generates a carry of one when
    // above the mask and passes one on when equal to it. The lanes that
    // take a carry are those of ((generate << 1) + propagate) ^ propagate,
    // one bit per lane.
    u64 generate = 0;
    u64 propagate = 0;
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) {
      generate |= static_cast<u64>(_mm512_cmpgt_epu64_mask(x[v], mask)) << (8 * v);
      propagate |= static_cast<u64>(_mm512_cmpeq_epu64_mask(x[v], mask)) << (8 * v);
    }
    const u64 takes = ((generate << 1) + propagate) ^ propagate;
    const __m512i one = _mm512_set1_epi64(1);
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) {
      const __mmask8 lanes = static_cast<__mmask8>(takes >> (8 * v));
      x[v] = _mm512_and_si512(_mm512_mask_add_epi64(x[v], lanes, x[v], one), mask);
    }
  }

  // r = a b / R' mod m, below 2m, for a and b below 2m in normalised
  // digits; r may be a or b.
  VY_IFMA static void Mul(u64* r, const u64* a, const u64* b, const Modulus& mod) {
    __m512i A[V], aUp[V], M[V], mUp[V], X[V];
    Load(A, a);
    Load(M, mod.m);
    Load(mUp, mod.mUp);
    ShiftUp(aUp, A);
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) X[v] = _mm512_setzero_si512();
    const u64 a0 = a[0];
    const u64 a1 = a[1];
    const u64 m0 = mod.m[0];
    const u64 m1 = mod.m[1];
    const u64 k0 = mod.k0;
    u64 carry = 0;   // out of digit 0 of the last step, not in the vectors
    u64 digit0 = 0;  // digit 0 with that carry, kept on the scalar side
    for (int i = 0; i < D; ++i) {
      const u64 bi = b[i];
      const __m512i B = _mm512_set1_epi64(static_cast<long long>(bi));
      // Digit 1, which becomes digit 0, before this step's products.
      const u64 digit1 = static_cast<u64>(_mm_extract_epi64(_mm512_castsi512_si128(X[0]), 1));
      const u128 a0b = static_cast<u128>(a0) * bi;
      const u64 t = digit0 + (static_cast<u64>(a0b) & kDigitMask);
      const u64 q = (t * k0) & kDigitMask;
      const __m512i Q = _mm512_set1_epi64(static_cast<long long>(q));
      const u128 m0q = static_cast<u128>(m0) * q;
      carry = (t + (static_cast<u64>(m0q) & kDigitMask)) >> 52;
      // The next digit 0 from the scalar products, so that the next q
      // does not wait for the vectors.
      digit0 = digit1 + ((a1 * bi) & kDigitMask) + static_cast<u64>(a0b >> 52) + ((m1 * q) & kDigitMask) +
               static_cast<u64>(m0q >> 52) + carry;
#pragma GCC unroll 8
      for (int v = 0; v < V; ++v) {
        X[v] = _mm512_madd52lo_epu64(X[v], A[v], B);
        X[v] = _mm512_madd52hi_epu64(X[v], aUp[v], B);
      }
#pragma GCC unroll 8
      for (int v = 0; v < V; ++v) {
        X[v] = _mm512_madd52lo_epu64(X[v], M[v], Q);
        X[v] = _mm512_madd52hi_epu64(X[v], mUp[v], Q);
      }
      // Digit 0 (a multiple of 2^52 with its carry on the scalar side)
      // leaves.
#pragma GCC unroll 8
      for (int v = 0; v < V - 1; ++v) X[v] = _mm512_alignr_epi64(X[v + 1], X[v], 1);
      X[V - 1] = _mm512_alignr_epi64(_mm512_setzero_si512(), X[V - 1], 1);
    }
    X[0] = _mm512_add_epi64(X[0], _mm512_maskz_set1_epi64(1, static_cast<long long>(carry)));
    Normalise(X);
    Store(r, X);
  }

  // out = the entry at index, every entry read.
  VY_IFMA static void Scan(u64* out, const u64 (*table)[kLanes], u64 index) {
    __m512i r[V];
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) r[v] = _mm512_setzero_si512();
    const __m512i wanted = _mm512_set1_epi64(static_cast<long long>(index));
    for (int j = 0; j < kEntries; ++j) {
      const __mmask8 hit = _mm512_cmpeq_epu64_mask(_mm512_set1_epi64(j), wanted);
#pragma GCC unroll 8
      for (int v = 0; v < V; ++v) r[v] = _mm512_mask_blend_epi64(hit, r[v], _mm512_loadu_si512(table[j] + 8 * v));
    }
    Store(out, r);
  }

  // s.acc = base^e, plain, at most m, from s.base and s.one in the R' form.
  static void Power(Scratch& s, const uint32_t* e, int32_t words, int32_t bits) {
    std::memcpy(s.table[0], s.one, sizeof s.one);
    std::memcpy(s.table[1], s.base, sizeof s.base);
    for (int j = 2; j < kEntries; ++j) Mul(s.table[j], s.table[j - 1], s.base, s.mod);
    const int32_t windows = (bits + kWidth - 1) / kWidth;
    const auto digit = [&](int32_t k) { return TLimbSecretExp<L>::Digit(e, words, k * kWidth, kWidth); };
    Scan(s.acc, s.table, digit(windows - 1));
    for (int32_t k = windows - 2; k >= 0; --k) {
      for (int i = 0; i < kWidth; ++i) Mul(s.acc, s.acc, s.acc, s.mod);
      Scan(s.factor, s.table, digit(k));
      Mul(s.acc, s.acc, s.factor, s.mod);
    }
    // Out of the R' form: the product with 1 is at most m.
    std::memset(s.factor, 0, sizeof s.factor);
    s.factor[0] = 1;
    Mul(s.acc, s.acc, s.factor, s.mod);
  }
};

}  // namespace

template <int L>
bool TIfmaPower<L>::Run(const u64* m, u64 m0inv, const u64* rr, const u64* base, const uint32_t* e, int32_t words,
                        int32_t bits, u64* out) {
  using Amm = TAmm52<L>;
  using Limbs = TMontLimbs<L>;
  TWipedScratch<typename Amm::Scratch> scratch;
  if (!scratch) return false;
  // R' R and R' mod m by the 64-bit products, R' = 2^(64 L) 2^kExtraBits:
  // (R^2)^2 / R = R^3, then R^3 2^kExtraBits / R = R R', and
  // R^2 2^kExtraBits / R = R'.
  const u64 extra[L] = {u64{1} << Amm::kExtraBits};
  u64 rCubed[L];
  u64 rrPrime[L];
  u64 x[L];
  Limbs::Mul(rCubed, rr, rr, m, m0inv);
  Limbs::Mul(rrPrime, rCubed, extra, m, m0inv);
  Limbs::Mul(x, base, rrPrime, m, m0inv);
  Amm::ToDigits(scratch->base, x);
  Limbs::Mul(x, rr, extra, m, m0inv);
  Amm::ToDigits(scratch->one, x);
  Amm::SetModulus(scratch->mod, m);
  Amm::Power(*scratch, e, words, bits);
  Amm::FromDigits(x, scratch->acc);
  Limbs::FinalSubtract(out, x, 0, m);
  SecureWipe(rCubed, sizeof rCubed);
  SecureWipe(rrPrime, sizeof rrPrime);
  SecureWipe(x, sizeof x);
  return true;
}

template struct TIfmaPower<16>;
template struct TIfmaPower<24>;
template struct TIfmaPower<32>;

}  // namespace cryptolib::limbs

#endif
