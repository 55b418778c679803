// The two parallel back-ends of the full product and the square.
//
// Two-section form: one section computes the lower columns 0 ... n-1 with the
// running carry, the other the upper columns n ... 2n-2 from a zero carry; the
// lower half's final carry is added in at word n after the join.
// Team form: every thread of the current team computes the 64-bit column sums
// of the columns the static schedule gives it, with no carry between columns;
// one serial pass after the join applies the column rule to all of them.
// Each output word or column-sum entry has one writer and the join is the only
// synchronisation, so the words are the same for any number of threads, and
// the same without OpenMP (the pragmas then run everything in turn).
#pragma once

#include <cstdint>

#include "cryptolib/bignum/mul_kernels.h"

namespace cryptolib {

// Below this many value words the parallel back-ends run the single-thread
// kernel: opening and joining a region costs more than it saves. Measured
// with vy_bench's Mul/Sqr rows (two-section and team against single, pinned
// to two cores of a loaded 8-core x86-64 machine, passive waiting):
//   2048 bits: single 0.8 us, two-section 12.9 us, team 11.1 us
//   16384 bits (512 words): single 22 us, two-section 3.8 ms, team 4.0 ms
// No benchmarked size reaches the break-even, so it lies above the largest
// ring (512 words, also the most the column sums allow): every size runs the
// single-thread body.
inline constexpr int kParallelProductWords = 513;

template <int n>
struct TMulKernels2x {
  using Single = TMulKernels<n>;

  // Body of the two-section region of Mul: lower columns into dst[0 ... n-1]
  // and *carryOut, upper columns into dst[n ... 2n-1].
  static void MulSections(uint64_t* carryOut, uint32_t* dst, const uint32_t* a, const uint32_t* b);
  static void SqrSections(uint64_t* carryOut, uint32_t* dst, const uint32_t* a);

  static void Mul(uint32_t* dst, const uint32_t* a, const uint32_t* b);
  static void Sqr(uint32_t* dst, const uint32_t* a);

  // Adds the lower half's carry at word n, stopping when nothing is left to
  // add and after word 2n-1 at the latest; then clears word 2n.
  static void AddLowHalfCarry(uint32_t* dst, uint64_t carry) {
    const uint64_t s = static_cast<uint64_t>(dst[n]) + static_cast<uint32_t>(carry);
    dst[n] = static_cast<uint32_t>(s);
    uint64_t rest = (carry >> 32) + (s >> 32);
    for (int j = n + 1; rest != 0 && j < 2 * n; ++j) {
      rest += dst[j];
      dst[j] = static_cast<uint32_t>(rest);
      rest >>= 32;
    }
    dst[2 * n] = 0;
  }
};

template <int n>
struct TMulKernelsMx {
  using Single = TMulKernels<n>;

  // Body of the team region: column sums of the lower and of the upper columns
  // by two statically scheduled loops without a barrier between them. Entries
  // 0 ... 2n-2 of high and low are written.
  static void MulColumnSums(uint64_t* high, uint64_t* low, const uint32_t* a, const uint32_t* b);
  static void SqrColumnSums(uint64_t* high, uint64_t* low, const uint32_t* a);

  static void Mul(uint32_t* dst, const uint32_t* a, const uint32_t* b);
  static void Sqr(uint32_t* dst, const uint32_t* a);

  // The column rule over all columns, then dst[2n-1] and dst[2n].
  static void CarryColumns(uint32_t* dst, const uint64_t* high, const uint64_t* low) {
    uint64_t carry = 0;
    for (int k = 0; k <= 2 * n - 2; ++k) {
      const uint64_t t = carry + low[k];
      dst[k] = static_cast<uint32_t>(t);
      carry = (t >> 32) + high[k];
    }
    dst[2 * n - 1] = static_cast<uint32_t>(carry);
    dst[2 * n] = 0;
  }
};

template <int n>
void TMulKernels2x<n>::MulSections(uint64_t* carryOut, uint32_t* dst, const uint32_t* a, const uint32_t* b) {
#pragma omp sections nowait
  {
#pragma omp section
    { *carryOut = Single::MulColumns(dst, a, b, 0, n - 1, 0); }
#pragma omp section
    { dst[2 * n - 1] = static_cast<uint32_t>(Single::MulColumns(dst, a, b, n, 2 * n - 2, 0)); }
  }
}

template <int n>
void TMulKernels2x<n>::SqrSections(uint64_t* carryOut, uint32_t* dst, const uint32_t* a) {
#pragma omp sections nowait
  {
#pragma omp section
    { *carryOut = Single::SqrColumns(dst, a, 0, n - 1, 0); }
#pragma omp section
    { dst[2 * n - 1] = static_cast<uint32_t>(Single::SqrColumns(dst, a, n, 2 * n - 2, 0)); }
  }
}

template <int n>
void TMulKernels2x<n>::Mul(uint32_t* dst, const uint32_t* a, const uint32_t* b) {
  if constexpr (n < kParallelProductWords) {
    Single::Mul(dst, a, b);
    return;
  }
  uint64_t carry = 0;
#pragma omp parallel num_threads(2)
  MulSections(&carry, dst, a, b);
  AddLowHalfCarry(dst, carry);
}

template <int n>
void TMulKernels2x<n>::Sqr(uint32_t* dst, const uint32_t* a) {
  if constexpr (n < kParallelProductWords) {
    Single::Sqr(dst, a);
    return;
  }
  uint64_t carry = 0;
#pragma omp parallel num_threads(2)
  SqrSections(&carry, dst, a);
  AddLowHalfCarry(dst, carry);
}

template <int n>
void TMulKernelsMx<n>::MulColumnSums(uint64_t* high, uint64_t* low, const uint32_t* a, const uint32_t* b) {
#pragma omp for schedule(static) nowait
  for (int k = 0; k < n; ++k) Single::MulColumnSum(a, b, k, &low[k], &high[k]);
#pragma omp for schedule(static) nowait
  for (int k = n; k <= 2 * n - 2; ++k) Single::MulColumnSum(a, b, k, &low[k], &high[k]);
}

template <int n>
void TMulKernelsMx<n>::SqrColumnSums(uint64_t* high, uint64_t* low, const uint32_t* a) {
#pragma omp for schedule(static) nowait
  for (int k = 0; k < n; ++k) Single::SqrColumnSum(a, k, &low[k], &high[k]);
#pragma omp for schedule(static) nowait
  for (int k = n; k <= 2 * n - 2; ++k) Single::SqrColumnSum(a, k, &low[k], &high[k]);
}

template <int n>
void TMulKernelsMx<n>::Mul(uint32_t* dst, const uint32_t* a, const uint32_t* b) {
  if constexpr (n < kParallelProductWords) {
    Single::Mul(dst, a, b);
    return;
  }
  alignas(16) uint64_t high[2 * n];
  alignas(16) uint64_t low[2 * n];
#pragma omp parallel
  MulColumnSums(high, low, a, b);
  CarryColumns(dst, high, low);
}

template <int n>
void TMulKernelsMx<n>::Sqr(uint32_t* dst, const uint32_t* a) {
  if constexpr (n < kParallelProductWords) {
    Single::Sqr(dst, a);
    return;
  }
  alignas(16) uint64_t high[2 * n];
  alignas(16) uint64_t low[2 * n];
#pragma omp parallel
  SqrColumnSums(high, low, a);
  CarryColumns(dst, high, low);
}

}  // namespace cryptolib
