// The two products of a Barrett reduction, by columns, on one thread.
#pragma once

#include <cstdint>

namespace cryptolib {

// Words from ... cols - 1 of the columns of a (la words) times b (lb words)
// from column `from` up: with from = 0 exactly (a * b) mod b^cols; otherwise
// the carry out of the lower columns is left out.
inline void ProductColumns(const uint32_t* a, int la, const uint32_t* b, int lb, int from, int cols, uint32_t* dst) {
  unsigned __int128 acc = 0;
  for (int c = from; c < cols; ++c) {
    const int first = c < lb ? 0 : c - lb + 1;
    const int last = c < la ? c : la - 1;
    for (int i = first; i <= last; ++i) acc += static_cast<uint64_t>(a[i]) * b[c - i];
    dst[c] = static_cast<uint32_t>(acc);
    acc >>= 32;
  }
}

}  // namespace cryptolib
