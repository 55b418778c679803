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
// digit j + 1, which the step's shift moves down to j, so the high halves
// are added after the shift. q comes from digit 0 alone, on the scalar
// side. A product on its own and products side by side take two forms
// (MulAlone, MulSideBySide): one is bound by the chain a step adds to X,
// the other by the instructions it issues. The lanes are 64 bits wide and
// gather at most 4 D half-products of 52 bits, so no lane overflows before
// the end, where the digits are brought back to 52 bits: one shift of every
// lane's excess, then the last carries of one, which can ripple through
// digits of all ones, by a carry-lookahead on the lane masks. No branch and
// no address depends on a value.
#include "cryptolib/rings/exp/mont_ifma.h"

#if defined(__x86_64__)

// GCC 12's AVX-512 headers start some intrinsics (shifts, lane moves) from
// a vector left undefined on purpose, which -Wuninitialized reports once
// they are inlined here.
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>

#include <array>
#include <cstring>
#include <type_traits>

#include "cryptolib/bignum/mont_limbs.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/wiped_scratch.h"
#include "cryptolib/rings/exp/limb_secret_exp.h"

// BMI2 for MULX: the scalar side's 128-bit products then leave RDX and RAX
// free, which its many live values need.
#define VY_IFMA __attribute__((target("avx512f,avx512vl,avx512ifma,bmi2")))
#define VY_IFMA_INLINE __attribute__((target("avx512f,avx512vl,avx512ifma,bmi2"), always_inline)) inline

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
  // Vectors of eight lanes for D digits.
  static constexpr int V = (D + 7) / 8;
  static constexpr int kLanes = 8 * V;
  // One bit a lane.
  using LaneBits = std::conditional_t<(kLanes > 64), u128, u64>;
  // Fixed windows of five bits: the scan of 32 entries costs a small part
  // of a product at these sizes.
  static constexpr int kWidth = 5;
  static constexpr int kEntries = 1 << kWidth;

  struct Modulus {
    alignas(64) u64 m[kLanes];
    u64 k0;  // -m^-1 mod 2^52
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
    LaneBits generate = 0;
    LaneBits propagate = 0;
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) {
      generate |= static_cast<LaneBits>(_mm512_cmpgt_epu64_mask(x[v], mask)) << (8 * v);
      propagate |= static_cast<LaneBits>(_mm512_cmpeq_epu64_mask(x[v], mask)) << (8 * v);
    }
    const LaneBits takes = ((generate << 1) + propagate) ^ propagate;
    const __m512i one = _mm512_set1_epi64(1);
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) {
      const __mmask8 lanes = static_cast<__mmask8>(takes >> (8 * v));
      x[v] = _mm512_and_si512(_mm512_mask_add_epi64(x[v], lanes, x[v], one), mask);
    }
  }

  // r = a b / R' mod m, below 2m, for a and b below 2m in normalised
  // digits; r may be a or b.
  struct Product {
    u64* r;
    const u64* a;
    const u64* b;
    const Modulus* mod;
  };

  // One product, bound by the chain a step adds to X: the high halves are
  // gathered apart, so that chain is one addition, the shift and one more
  // addition, and digit 0 of the next step comes from scalar products, so
  // that q does not wait for the vectors.
  VY_IFMA static void MulAlone(const Product& p) {
    __m512i A[V], M[V], X[V];
    Load(A, p.a);
    Load(M, p.mod->m);
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) X[v] = _mm512_setzero_si512();
    const u64 a0 = p.a[0], a1 = p.a[1], m0 = p.mod->m[0], m1 = p.mod->m[1], k0 = p.mod->k0;
    u64 carry = 0;   // out of digit 0 of the last step, not in the vectors
    u64 digit0 = 0;  // digit 0 with that carry, kept on the scalar side
    for (int i = 0; i < D; ++i) {
      const u64 bi = p.b[i];
      const __m512i B = _mm512_set1_epi64(static_cast<long long>(bi));
      // Digit 1, which becomes digit 0, before this step's products.
      const u64 digit1 = static_cast<u64>(_mm_extract_epi64(_mm512_castsi512_si128(X[0]), 1));
      const u128 a0b = static_cast<u128>(a0) * bi;
      const u64 t = digit0 + (static_cast<u64>(a0b) & kDigitMask);
      const u64 q = (t * k0) & kDigitMask;
      const __m512i Q = _mm512_set1_epi64(static_cast<long long>(q));
      const u128 m0q = static_cast<u128>(m0) * q;
      carry = (t + (static_cast<u64>(m0q) & kDigitMask)) >> 52;
      digit0 = digit1 + ((a1 * bi) & kDigitMask) + static_cast<u64>(a0b >> 52) + ((m1 * q) & kDigitMask) +
               static_cast<u64>(m0q >> 52) + carry;
      const __m512i zero = _mm512_setzero_si512();
      __m512i high[V];
#pragma GCC unroll 8
      for (int v = 0; v < V; ++v) {
        const __m512i low = _mm512_madd52lo_epu64(_mm512_madd52lo_epu64(zero, A[v], B), M[v], Q);
        high[v] = _mm512_madd52hi_epu64(_mm512_madd52hi_epu64(zero, A[v], B), M[v], Q);
        X[v] = _mm512_add_epi64(X[v], low);
      }
      // Digit 0 (a multiple of 2^52 with its carry on the scalar side)
      // leaves; the high halves join in their new places.
#pragma GCC unroll 8
      for (int v = 0; v < V - 1; ++v) X[v] = _mm512_add_epi64(_mm512_alignr_epi64(X[v + 1], X[v], 1), high[v]);
      X[V - 1] = _mm512_add_epi64(_mm512_alignr_epi64(zero, X[V - 1], 1), high[V - 1]);
    }
    X[0] = _mm512_add_epi64(X[0], _mm512_maskz_set1_epi64(1, static_cast<long long>(carry)));
    Normalise(X);
    Store(p.r, X);
  }

  // K independent products side by side, step by step, bound by the
  // instructions they issue rather than by one product's chain: every sum
  // goes into X in place, and digit 0 lives on the scalar side alone,
  // taking b[i] a[0] and q m[0] whole (128 bits, then down 52) and digit 1
  // from the vectors once the step's products are in. Lane 0 of X is left
  // stale after the shift (its high halves are in the scalar digit) and
  // replaced by the scalar digit at the end. Digit 1 is read after the
  // products with b[i], which do not wait for q, and gets q m[1] from a
  // scalar product, so the next q waits for no vector product of its own
  // step. Against the single product's form for a pair: about 80 in place
  // of 110 instructions a step; at 16 limbs 1.03 to 1.07 times as long by
  // the fastest rounds and about 0.8 of the time by the median ones (the
  // host's slow phases), at 24 and 32 limbs 0.75 to 0.83 and 0.69.
  template <int K>
  VY_IFMA static void MulSideBySide(const std::array<Product, K>& p) {
    __m512i A[K][V], M[K][V], X[K][V];
    u64 a0[K], m0[K], m1[K], k0[K];
    u64 digit0[K];
#pragma GCC unroll 2
    for (int k = 0; k < K; ++k) {
      Load(A[k], p[k].a);
      Load(M[k], p[k].mod->m);
#pragma GCC unroll 8
      for (int v = 0; v < V; ++v) X[k][v] = _mm512_setzero_si512();
      a0[k] = p[k].a[0];
      m0[k] = p[k].mod->m[0];
      m1[k] = p[k].mod->m[1];
      k0[k] = p[k].mod->k0;
      digit0[k] = 0;
    }
    for (int i = 0; i < D; ++i) {
#pragma GCC unroll 2
      for (int k = 0; k < K; ++k) {
        const u64 bi = p[k].b[i];
        const __m512i B = _mm512_set1_epi64(static_cast<long long>(bi));
        // Below 2^106 (digit 0 stays below 2^61); the low 52 bits leave as a
        // multiple of 2^52.
        u128 sum = static_cast<u128>(a0[k]) * bi + digit0[k];
        const u64 q = (static_cast<u64>(sum) * k0[k]) & kDigitMask;
        const __m512i Q = _mm512_set1_epi64(static_cast<long long>(q));
        sum += static_cast<u128>(m0[k]) * q;
        __m512i* x = X[k];
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v) x[v] = _mm512_madd52lo_epu64(x[v], A[k][v], B);
        const u64 digit1 = static_cast<u64>(_mm_extract_epi64(_mm512_castsi512_si128(x[0]), 1));
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v) x[v] = _mm512_madd52lo_epu64(x[v], M[k][v], Q);
#pragma GCC unroll 8
        for (int v = 0; v < V - 1; ++v) x[v] = _mm512_alignr_epi64(x[v + 1], x[v], 1);
        x[V - 1] = _mm512_alignr_epi64(_mm512_setzero_si512(), x[V - 1], 1);
        digit0[k] = static_cast<u64>(sum >> 52) + digit1 + ((m1[k] * q) & kDigitMask);
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v) x[v] = _mm512_madd52hi_epu64(_mm512_madd52hi_epu64(x[v], A[k][v], B), M[k][v], Q);
      }
    }
#pragma GCC unroll 2
    for (int k = 0; k < K; ++k) {
      X[k][0] = _mm512_mask_set1_epi64(X[k][0], 1, static_cast<long long>(digit0[k]));
      Normalise(X[k]);
      Store(p[k].r, X[k]);
    }
  }

  template <int K>
  static void Mul(const std::array<Product, K>& p) {
    if constexpr (K == 1) {
      MulAlone(p[0]);
    } else {
      MulSideBySide<K>(p);
    }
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

  // s[k].acc = base^e[k], plain, at most m, from s[k].base and s[k].one in
  // the R' form, the K powers side by side; the exponents have one length.
  template <int K>
  static void Power(const std::array<Scratch*, K>& s, const std::array<const uint32_t*, K>& e, int32_t words,
                    int32_t bits) {
    // The K products that `pick` forms from each power's scratch.
    const auto each = [&](auto pick) {
      std::array<Product, K> p;
      for (int k = 0; k < K; ++k) p[k] = pick(*s[k]);
      return p;
    };
    for (Scratch* one : s) {
      std::memcpy(one->table[0], one->one, sizeof one->one);
      std::memcpy(one->table[1], one->base, sizeof one->base);
    }
    for (int j = 2; j < kEntries; ++j) {
      Mul<K>(each([j](Scratch& x) { return Product{x.table[j], x.table[j - 1], x.base, &x.mod}; }));
    }
    const int32_t windows = (bits + kWidth - 1) / kWidth;
    const auto scan = [&](int32_t window, bool intoAcc) {
      for (int k = 0; k < K; ++k) {
        const u64 index = TLimbSecretExp<L>::Digit(e[k], words, window * kWidth, kWidth);
        Scan(intoAcc ? s[k]->acc : s[k]->factor, s[k]->table, index);
      }
    };
    scan(windows - 1, true);
    for (int32_t window = windows - 2; window >= 0; --window) {
      for (int i = 0; i < kWidth; ++i) Mul<K>(each([](Scratch& x) { return Product{x.acc, x.acc, x.acc, &x.mod}; }));
      scan(window, false);
      Mul<K>(each([](Scratch& x) { return Product{x.acc, x.acc, x.factor, &x.mod}; }));
    }
    // Out of the R' form: the product with 1 is at most m.
    for (Scratch* one : s) {
      std::memset(one->factor, 0, sizeof one->factor);
      one->factor[0] = 1;
    }
    Mul<K>(each([](Scratch& x) { return Product{x.acc, x.acc, x.factor, &x.mod}; }));
  }

  // The scratch of one power from its operands: the modulus's digits and
  // constants, and base R' and R' mod m by the 64-bit products, R' = R
  // 2^kExtraBits with R = 2^(64 L): (R^2)^2 / R = R^3, then
  // R^3 2^kExtraBits / R = R R', and R^2 2^kExtraBits / R = R'.
  static void Enter(Scratch& s, const IfmaPowerArgs& x) {
    using Limbs = TMontLimbs<L>;
    const u64 extra[L] = {u64{1} << kExtraBits};
    u64 rCubed[L];
    u64 rrPrime[L];
    u64 y[L];
    Limbs::Mul(rCubed, x.rr, x.rr, x.m, x.m0inv);
    Limbs::Mul(rrPrime, rCubed, extra, x.m, x.m0inv);
    Limbs::Mul(y, x.base, rrPrime, x.m, x.m0inv);
    ToDigits(s.base, y);
    Limbs::Mul(y, x.rr, extra, x.m, x.m0inv);
    ToDigits(s.one, y);
    SetModulus(s.mod, x.m);
    SecureWipe(rCubed, sizeof rCubed);
    SecureWipe(rrPrime, sizeof rrPrime);
    SecureWipe(y, sizeof y);
  }

  // The power's result, at most m in s.acc, fully reduced into x.out.
  static void Leave(const Scratch& s, const IfmaPowerArgs& x) {
    u64 y[L];
    FromDigits(y, s.acc);
    TMontLimbs<L>::FinalSubtract(x.out, y, 0, x.m);
    SecureWipe(y, sizeof y);
  }

  // The K powers side by side; false, no result written, when scratch
  // memory is short.
  template <int K>
  static bool Powers(const std::array<const IfmaPowerArgs*, K>& x, int32_t words, int32_t bits) {
    TWipedScratch<Scratch> scratch[K];
    std::array<Scratch*, K> s;
    std::array<const uint32_t*, K> e;
    for (int k = 0; k < K; ++k) {
      if (!scratch[k]) return false;
      s[k] = &*scratch[k];
      e[k] = x[k]->e;
      Enter(*s[k], *x[k]);
    }
    Power<K>(s, e, words, bits);
    for (int k = 0; k < K; ++k) Leave(*s[k], *x[k]);
    return true;
  }
};

}  // namespace

template <int L>
bool TIfmaPower<L>::Run(const IfmaPowerArgs& x, int32_t words, int32_t bits) {
  return TAmm52<L>::template Powers<1>({&x}, words, bits);
}

template <int L>
bool TIfmaPower<L>::RunPair(const IfmaPowerArgs& x, const IfmaPowerArgs& y, int32_t words, int32_t bits) {
  using Amm = TAmm52<L>;
  // At 64 limbs two products' operands need far more than the 32 vector
  // registers, and the powers run one after the other.
  if constexpr (Amm::V > 5) {
    return Amm::template Powers<1>({&x}, words, bits) && Amm::template Powers<1>({&y}, words, bits);
  } else {
    return Amm::template Powers<2>({&x, &y}, words, bits);
  }
}

template struct TIfmaPower<16>;
template struct TIfmaPower<24>;
template struct TIfmaPower<32>;
template struct TIfmaPower<64>;

}  // namespace cryptolib::limbs

#endif
