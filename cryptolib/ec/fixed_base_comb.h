// The fixed-base comb shared by the precomputed groups: 8 teeth d = 4e bits
// apart in 4 blocks e bits apart, covering 32e bits of a scalar.
//
// Entry (u, j), at index 4u + j, is 2^(e*j) * sum over the set bits m of u of
// 2^(d*m) * G; row 0 is the point at infinity.
#pragma once

#include <cstdint>
#include <vector>

#include "cryptolib/common/constant_time.h"

namespace cryptolib::comb {

constexpr int kRows = 256;
constexpr int kBlocks = 4;
constexpr int kEntries = kRows * kBlocks;

// Entries 4 to 1023 of the table of g (e columns, public data): the 32
// points 2^(e*i) * g (i = j + 4m for block j and tooth m) by doublings, each
// entry (u, j) as entry (u without its top bit, j) plus one of them by one
// mixed addition, and every entry made affine with one batched inversion.
template <class Curve, class A, class P>
void ComputeTable(const Curve& curve, const A& g, int e, A* table) {
  constexpr int kBasis = 32;
  std::vector<P> points(kBasis);
  A basis[kBasis];
  points[0] = P(g);
  for (int i = 1; i < kBasis; ++i) {
    points[i] = points[i - 1];
    for (int s = 0; s < e; ++s) curve.Double(points[i], points[i]);
  }
  curve.ToAffineBatch(points.data(), basis, kBasis);
  points.assign(kEntries, P());
  for (int u = 1; u < kRows; ++u) {
    const int top = 31 - __builtin_clz(static_cast<uint32_t>(u));
    const int rest = u ^ (1 << top);
    for (int j = 0; j < kBlocks; ++j) {
      const A& add = basis[j + kBlocks * top];
      if (rest == 0) {
        points[kBlocks * u + j] = P(add);
      } else {
        curve.AddMixed(points[kBlocks * rest + j], add, points[kBlocks * u + j]);
      }
    }
  }
  curve.ToAffineBatch(points.data() + kBlocks, table + kBlocks, kEntries - kBlocks);
}

// Bit p of k; p is public and below the bit count of k's words.
template <class Scalar>
inline uint32_t ScalarBit(const Scalar& k, int p) {
  return (k.w[p / 32] >> (p % 32)) & 1u;
}

// The tooth pattern of column i in block j: bit m of the result is bit
// i + e*j + d*m of k.
template <class Scalar>
inline uint32_t ToothPattern(const Scalar& k, int e, int i, int j) {
  const int d = 4 * e;
  uint32_t u = 0;
  for (int m = 7; m >= 0; --m) u = (u << 1) | ScalarBit(k, i + e * j + d * m);
  return u;
}

// Entry (u, j) of the table, read by a masked scan over every row of block j:
// which memory is read does not depend on u. Row 0 holds the neutral point
// in the curve's own coordinates ((0, 0) on the Weierstrass curves, (1, 0) on
// the Edwards curves); the scan starts from (0, 0) and ORs in the one row
// that matches.
template <class A>
void ScanEntry(const A* table, uint32_t u, int j, A& r) {
  constexpr int kWords = A::kCoordinateWords;
  r.Clear();
  for (int row = 0; row < kRows; ++row) {
    const A& entry = table[kBlocks * row + j];
    const uint32_t mask = EqualMask(static_cast<uint32_t>(row), u);
    for (int w = 0; w < kWords; ++w) {
      r.x.w[w] |= mask & entry.x.w[w];
      r.y.w[w] |= mask & entry.y.w[w];
    }
  }
}

// Adds the table entries of column i (blocks 3 down to 0) into acc, at every
// tooth and the same way whatever the scalar's bits: an all-zero tooth adds
// the point at infinity.
template <class Curve, class A, class P, class Scalar>
void AddColumn(const Curve& curve, const A* table, const Scalar& k, int e, int i, P& acc) {
  A entry;
  for (int j = kBlocks - 1; j >= 0; --j) {
    ScanEntry(table, ToothPattern(k, e, i, j), j, entry);
    curve.AddMixedConstantTime(acc, entry, acc);
  }
  entry.Clear();
}

}  // namespace cryptolib::comb
