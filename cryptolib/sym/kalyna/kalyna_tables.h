// DSTU 7624:2014 (Kalyna) S-boxes and MDS matrices, shared with DSTU 7564
// (Kupyna) and DSTU 8845 (Strumok), and the round tables built from them: one
// 64-bit lookup per state byte does the substitution and the matrix product.
#pragma once

#include <cstdint>

namespace cryptolib {

using TRoundTables = uint64_t[8][256];

// pi0..pi3 and their inverses; S-box (r mod 4) substitutes row r of a column.
extern const uint8_t kKalynaSBoxes[4][256];
extern const uint8_t kKalynaInverseSBoxes[4][256];
// Circulant matrices, row-major (element of row r, column j at 8r + j).
extern const uint8_t kKalynaMds[64];
extern const uint8_t kKalynaInverseMds[64];

// Built-in table sets for the standard parameters (read-only, shared):
// forward (Kalyna encryption, Kupyna, Strumok) and inverse (Kalyna decryption).
extern const TRoundTables& kKalynaRoundTables;
extern const TRoundTables& kKalynaInverseRoundTables;

// Product in GF(2^8) modulo x^8 + x^4 + x^3 + x^2 + 1.
uint8_t GfMul(uint8_t a, uint8_t b);

// Byte r of tables[j][x] = sboxes[j mod 4][x] * matrix[r][j]; sboxes holds the
// four 256-byte S-boxes one after the other.
void BuildRoundTables(const uint8_t matrix[64], const uint8_t sboxes[1024], TRoundTables& tables);

}  // namespace cryptolib
