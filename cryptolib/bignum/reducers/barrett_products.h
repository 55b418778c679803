// The two products of a Barrett reduction, by columns, on one thread, in two
// OpenMP sections or over the current OpenMP team.
//
// Every column sum is formed on its own from zero (the sums of the low and of
// the high halves of its word products) and one serial pass adds the columns
// at their places with carry, so the words never depend on the schedule or on
// the number of threads.
#pragma once

#include <cstdint>

namespace cryptolib {

enum class TProductSchedule { kSingle, kTwoSections, kTeam };

// Below this many output columns the parallel schedules run the single-thread
// body. Measured with vy_bench's ModMul rows (pinned to two cores of a loaded
// 8-core x86-64 machine, passive waiting): at 16384 bits (about 1000 columns)
// single 0.21 ms, two-section 11.5 ms, team 11.7 ms; smaller rings lose more.
// No ring size reaches the break-even.
inline constexpr int kParallelProductColumns = 2048;

namespace barrett_detail {

// Low and high sums of column c of a (la words) times b (lb words).
inline void ColumnSum(const uint32_t* a, int la, const uint32_t* b, int lb, int c, uint64_t* low, uint64_t* high) {
  const int first = c < lb ? 0 : c - lb + 1;
  const int last = c < la ? c : la - 1;
  uint64_t lo = 0;
  uint64_t hi = 0;
  for (int i = first; i <= last; ++i) {
    const uint64_t p = static_cast<uint64_t>(a[i]) * b[c - i];
    lo += static_cast<uint32_t>(p);
    hi += p >> 32;
  }
  *low = lo;
  *high = hi;
}

inline void ColumnRange(const uint32_t* a, int la, const uint32_t* b, int lb, int from, int to, uint64_t* low,
                        uint64_t* high) {
  for (int c = from; c < to; ++c) ColumnSum(a, la, b, lb, c, &low[c], &high[c]);
}

// Words from ... cols - 1 from the column sums, columns below `from` left
// out; what carries past the last column is dropped.
inline void MergeColumns(const uint64_t* low, const uint64_t* high, int from, int cols, uint32_t* dst) {
  unsigned __int128 acc = 0;
  for (int c = from; c < cols; ++c) {
    acc += low[c];
    acc += static_cast<unsigned __int128>(high[c]) << 32;
    dst[c] = static_cast<uint32_t>(acc);
    acc >>= 32;
  }
}

}  // namespace barrett_detail

// Words from ... cols - 1 of the columns of a (la words) times b (lb words)
// from column `from` up: with from = 0 exactly (a * b) mod b^cols; otherwise
// the carry out of the lower columns is left out. low and high are scratch of
// at least cols entries.
template <TProductSchedule S>
inline void ProductColumns(const uint32_t* a, int la, const uint32_t* b, int lb, int from, int cols, uint32_t* dst,
                           uint64_t* low, uint64_t* high) {
  using barrett_detail::ColumnRange;
  if (S == TProductSchedule::kSingle || cols - from < kParallelProductColumns) {
    // One running accumulator: the same words, without the column arrays.
    unsigned __int128 acc = 0;
    for (int c = from; c < cols; ++c) {
      const int first = c < lb ? 0 : c - lb + 1;
      const int last = c < la ? c : la - 1;
      for (int i = first; i <= last; ++i) acc += static_cast<uint64_t>(a[i]) * b[c - i];
      dst[c] = static_cast<uint32_t>(acc);
      acc >>= 32;
    }
    return;
  }
  if constexpr (S == TProductSchedule::kTwoSections) {
    const int half = from + (cols - from) / 2;
#pragma omp parallel sections num_threads(2)
    {
#pragma omp section
      ColumnRange(a, la, b, lb, from, half, low, high);
#pragma omp section
      ColumnRange(a, la, b, lb, half, cols, low, high);
    }
  } else {
#pragma omp parallel for schedule(static)
    for (int c = from; c < cols; ++c) barrett_detail::ColumnSum(a, la, b, lb, c, &low[c], &high[c]);
  }
  barrett_detail::MergeColumns(low, high, from, cols, dst);
}

}  // namespace cryptolib
