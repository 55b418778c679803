// Reduction modulo a field polynomial given at run time. The polynomial is
// kept in 32 copies shifted by 0 to 31 bits, so every fold is a word-aligned
// XOR of one copy.
#pragma once

#include <cstdint>

#include "cryptolib/f2m/poly_words.h"

namespace cryptolib::f2m {

// W is the word count of an element; the values reduced have 2W words.
template <int W>
struct TShiftTable {
  uint32_t row[32][W];  // row s holds f * x^s over W words

  void Build(const uint32_t* f) {
    TPolyWords<W>::Copy(row[0], f);
    for (int s = 1; s < 32; ++s) TPolyWords<W>::ShiftLeft1(row[s], row[s - 1]);
  }

  // r (2W words) = x (2W words) mod f, f of degree d. Works in r: x is copied
  // there first, so x and r may be the same buffer. Every bit from d up to the
  // top of the 2W words is folded. A degree below 0 leaves r a copy of x.
  // The row of the top set bit i, placed so that its x^d lands on bit i,
  // clears bit i and changes only bits below it; words of the row that would
  // lie above the buffer hold no set bit and are skipped.
  void Reduce(const uint32_t* x, uint32_t* r, int d) const {
    constexpr int kDouble = 2 * W;
    if (x != r) {
      for (int i = 0; i < kDouble; ++i) r[i] = x[i];
    }
    if (d < 0) return;
    const int lowWord = d / 32;
    const uint32_t lowMask = ~((1u << (d % 32)) - 1);  // bits d and above of word d / 32
    for (int w = kDouble - 1; w >= lowWord; --w) {
      for (;;) {
        const uint32_t bits = (w == lowWord) ? (r[w] & lowMask) : r[w];
        if (bits == 0) break;
        const int i = 32 * w + 31 - __builtin_clz(bits);
        const int shift = i - d;
        const uint32_t* f = row[shift % 32];
        const int base = shift / 32;
        const int last = (kDouble - base < W) ? kDouble - base : W;
        for (int j = 0; j < last; ++j) r[base + j] ^= f[j];
      }
    }
  }
};

}  // namespace cryptolib::f2m
