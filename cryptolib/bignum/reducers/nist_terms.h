// The fast reductions of FIPS 186-3 Appendix D.2 for P-192, P-224, P-256 and
// P-384: the double-length value's words c_i rearranged into terms s_j of L
// words, whose signed sum is congruent to the value modulo p. Each term is
// written as in the standard, most significant word first; -1 is a zero word.
#pragma once

#include <cstdint>

namespace cryptolib {

struct TNistTerm {
  int coefficient;     // +1, +2 or -1
  int8_t source[12];   // word indices, most significant first
};

template <int N>
struct TNistTerms;

template <>
struct TNistTerms<192> {
  static constexpr int kWords = 6;
  static constexpr TNistTerm kTerms[] = {
      {1, {5, 4, 3, 2, 1, 0}},
      {1, {-1, -1, 7, 6, 7, 6}},
      {1, {9, 8, 9, 8, -1, -1}},
      {1, {11, 10, 11, 10, 11, 10}},
  };
};

template <>
struct TNistTerms<224> {
  static constexpr int kWords = 7;
  static constexpr TNistTerm kTerms[] = {
      {1, {6, 5, 4, 3, 2, 1, 0}},
      {1, {10, 9, 8, 7, -1, -1, -1}},
      {1, {-1, 13, 12, 11, -1, -1, -1}},
      {-1, {13, 12, 11, 10, 9, 8, 7}},
      {-1, {-1, -1, -1, -1, 13, 12, 11}},
  };
};

template <>
struct TNistTerms<256> {
  static constexpr int kWords = 8;
  static constexpr TNistTerm kTerms[] = {
      {1, {7, 6, 5, 4, 3, 2, 1, 0}},
      {2, {15, 14, 13, 12, 11, -1, -1, -1}},
      {2, {-1, 15, 14, 13, 12, -1, -1, -1}},
      {1, {15, 14, -1, -1, -1, 10, 9, 8}},
      {1, {8, 13, 15, 14, 13, 11, 10, 9}},
      {-1, {10, 8, -1, -1, -1, 13, 12, 11}},
      {-1, {11, 9, -1, -1, 15, 14, 13, 12}},
      {-1, {12, -1, 10, 9, 8, 15, 14, 13}},
      {-1, {13, -1, 11, 10, 9, -1, 15, 14}},
  };
};

template <>
struct TNistTerms<384> {
  static constexpr int kWords = 12;
  static constexpr TNistTerm kTerms[] = {
      {1, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
      {2, {-1, -1, -1, -1, -1, 23, 22, 21, -1, -1, -1, -1}},
      {1, {23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12}},
      {1, {20, 19, 18, 17, 16, 15, 14, 13, 12, 23, 22, 21}},
      {1, {19, 18, 17, 16, 15, 14, 13, 12, 20, -1, 23, -1}},
      {1, {-1, -1, -1, -1, 23, 22, 21, 20, -1, -1, -1, -1}},
      {1, {-1, -1, -1, -1, -1, -1, 23, 22, 21, -1, -1, 20}},
      {-1, {22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 23}},
      {-1, {-1, -1, -1, -1, -1, -1, -1, 23, 22, 21, 20, -1}},
      {-1, {-1, -1, -1, -1, -1, -1, -1, 23, 23, -1, -1, -1}},
  };
};

// The words that column j (least significant first) of the signed sum
// collects, with their coefficients: the terms read down one column.
struct TNistColumn {
  int count = 0;
  int8_t source[12] = {};
  int8_t coefficient[12] = {};
};

template <int N, int J>
constexpr TNistColumn NistColumn() {
  using Terms = TNistTerms<N>;
  TNistColumn column;
  for (const TNistTerm& term : Terms::kTerms) {
    const int source = term.source[Terms::kWords - 1 - J];
    if (source < 0) continue;
    column.source[column.count] = static_cast<int8_t>(source);
    column.coefficient[column.count] = static_cast<int8_t>(term.coefficient);
    ++column.count;
  }
  return column;
}

}  // namespace cryptolib
