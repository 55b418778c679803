// The folder bignum: fixed-size numbers (TLargeNum, TLargeNum2x, TLargeNumMx)
// and the word kernels under them (TWordKernels, TMulKernels, the MULX/ADX rows,
// Montgomery limbs, division); reducers/ holds the modular reducers (IReducer:
// Barrett, Mersenne, NIST and pseudo-Mersenne folds). Relies on common only.
//
// Fixed-size numbers of the crypto library.
//
// An N-bit number is W = ceil(N/32) + 1 little-endian 32-bit words, word 0
// least significant. The top word is spare: zero in a reduced value, it takes
// the carry of an addition before the comparison with a modulus. A
// double-length value (a full product) has 2 * ceil(N/32) + 1 words, and every
// number object has room for one, because reductions write double-length
// results into their operands.
//
// Kernels are static members taking word arrays by address (number objects
// convert to them); operands come first and the result last. They forward to
// the word-count kernels (TWordKernels<W>, TMulKernels<n>, also usable
// directly at any other count), so one instance serves every number type of
// its word count. They check nothing and report nothing: operands must be in
// range, as callers ensure. The few inputs that would otherwise loop forever or
// write outside a number (a zero divisor, a shift count beyond the number, a
// recoding width outside 2 ... 8) give defined results instead.
#pragma once

#include <cstdint>

#include "cryptolib/bignum/division.h"
#include "cryptolib/bignum/mul_kernels.h"
#include "cryptolib/bignum/word_kernels.h"
#include "cryptolib/common/status.h"

namespace cryptolib {

template <int N>
struct alignas(16) TBigNum {
  static_assert(N > 0, "a number has at least one bit");
  static constexpr int kBits = N;
  static constexpr int kValueWords = (N + 31) / 32;
  static constexpr int kWords = kValueWords + 1;
  static constexpr int kDoubleWords = 2 * kValueWords + 1;
  static constexpr uint32_t kBytes = (N + 7) / 8;
  using Words = TWordKernels<kWords>;

  uint32_t w[kDoubleWords];

  operator uint32_t*() { return w; }
  operator const uint32_t*() const { return w; }

  // Comparison, top bit.
  static int32_t Compare(const uint32_t* a, const uint32_t* b) { return Words::Compare(a, b); }
  static int32_t CompareWords(const uint32_t* a, const uint32_t* b, int32_t top) {
    return CompareWordsFrom(a, b, top);
  }
  static int32_t TopBit(const uint32_t* a) { return Words::TopBit(a); }

  // Addition and subtraction over all W words.
  static void Add(uint32_t* dst, const uint32_t* a, const uint32_t* b) { Words::Add(dst, a, b); }
  static void AddAssign(uint32_t* a, const uint32_t* b) { Words::AddAssign(a, b); }
  static uint8_t Sub(uint32_t* dst, const uint32_t* a, const uint32_t* b) { return Words::Sub(dst, a, b); }
  static void SubAssign(uint32_t* a, const uint32_t* b) { Words::SubAssign(a, b); }
  static void AddWordAssign(uint32_t* a, uint32_t w) { Words::AddWordAssign(a, w); }
  static void SubWordAssign(uint32_t* a, uint32_t w) { Words::SubWordAssign(a, w); }

  // Shifts; counts of 32W or more give zero.
  static void ShiftLeft1(uint32_t* dst, const uint32_t* src) { Words::ShiftLeft1(dst, src); }
  static void ShiftRight1(uint32_t* dst, const uint32_t* src) { Words::ShiftRight1(dst, src); }
  static uint32_t* ShiftLeft(uint32_t* dst, uint32_t s, const uint32_t* src) { return Words::ShiftLeft(dst, s, src); }
  static uint32_t* ShiftRight(uint32_t* dst, uint32_t s, const uint32_t* src) {
    return Words::ShiftRight(dst, s, src);
  }

  // Keeps bits 0 ... b; b > N changes nothing.
  static void ClearBitsAbove(uint32_t* a, uint32_t b) { Words::ClearBitsAbove(a, b, static_cast<uint32_t>(N)); }

  // Byte export (see TWordKernels::ToBytes); the number's length is ceil(N/8).
  static int32_t ToBytes(const uint32_t* a, uint8_t* out, uint32_t* len, uint8_t fixed) {
    return Words::ToBytes(a, out, len, fixed, kBytes);
  }
  // The longest byte string FromBytes loads: twice the value words.
  static constexpr uint32_t kMaxLoadBytes = 8u * kValueWords;
  // a (a whole number object) = the length bytes of src, least significant
  // first, the rest of its storage zero. kNullPointer for a null src;
  // kBadLength, a unchanged, above kMaxLoadBytes.
  static int32_t FromBytes(uint32_t* a, const uint8_t* src, uint32_t len, uint32_t /*unused*/ = 0) {
    if (src == nullptr) return kNullPointer;
    if (len > kMaxLoadBytes) return kBadLength;
    for (int i = 0; i < kDoubleWords; ++i) a[i] = 0;
    for (uint32_t i = 0; i < len; ++i) a[i / 4] |= static_cast<uint32_t>(src[i]) << (8 * (i % 4));
    return kOk;
  }

  static void ToWNAF(int32_t w, const uint32_t* k, int8_t* digits, int32_t* count) {
    Words::ToWNAF(w, k, digits, count);
  }
  static void Gcd(uint32_t* r, const uint32_t* a, const uint32_t* b) { Words::Gcd(r, a, b); }
  static int32_t Jacobi(const uint32_t* a, const uint32_t* n) { return Words::Jacobi(a, n); }

  // Division. x of DivDouble and ModDouble is double-length; the quotient of
  // DivDouble is double-length too. A zero divisor gives quotient and
  // remainder zero.
  static uint32_t* Mod(const uint32_t* x, const uint32_t* m, uint32_t* r) { return Words::Mod(x, m, r); }
  static void DivDouble(const uint32_t* x, const uint32_t* m, uint32_t* q) {
    TDivisionKernels<kWords>::DivDouble(x, m, q);
  }
  static void ModDouble(const uint32_t* x, const uint32_t* m, uint32_t* r) {
    TDivisionKernels<kWords>::ModDouble(x, m, r);
  }
};

// The register of the rings (exponents, constants): the layout of TBigNum.
template <int N>
struct TBigReg : TBigNum<N> {};

// Single-thread large-number back-end of the rings.
template <int N>
struct TLargeNum : TBigNum<N> {
  using Kernels = TMulKernels<TBigNum<N>::kValueWords>;

  // dst (double-length) = a * b over the value words; dst must not overlap
  // a or b, a may be b.
  static void Mul(uint32_t* dst, const uint32_t* a, const uint32_t* b) { Kernels::Mul(dst, a, b); }
  static void Sqr(uint32_t* dst, const uint32_t* a) { Kernels::Sqr(dst, a); }
  // Words 0 ... n of dst = a * w, word n+1 = 0, higher words untouched.
  static void MulWord(uint32_t* dst, const uint32_t* a, uint32_t w) { Kernels::MulWord(dst, a, w); }
};

// The two-section and team back-ends. Splitting a product over threads needs
// at least one join per product, inside a region opened once per operation or
// not, and on the machines measured a join costs more than the product saves
// at every ring size (kParallelProductWords). So both run the single-thread
// kernels, with the same words; they stay types of their own because rings,
// reducers and callers are built for a named back-end.
//
// Measured with a two-thread region pinned to two cores of a loaded 8-core
// x86-64 machine: one barrier 6 ... 37 us, opening and joining a region
// 12 ... 125 us (active or passive waiting), against a whole 16384-bit
// product of 22 us, square of 18 us (single thread), of which two threads
// could save at most half. No benchmarked size reaches the break-even, so it
// is put just above the largest ring (512 words).
inline constexpr int kParallelProductWords = 513;

template <int N>
struct TLargeNum2x : TLargeNum<N> {
  static_assert(TBigNum<N>::kValueWords < kParallelProductWords, "measure the break-even before splitting products");
};

template <int N>
struct TLargeNumMx : TLargeNum<N> {
  static_assert(TBigNum<N>::kValueWords < kParallelProductWords, "measure the break-even before splitting products");
};

}  // namespace cryptolib

#include "cryptolib/bignum/big_num_instances.h"
