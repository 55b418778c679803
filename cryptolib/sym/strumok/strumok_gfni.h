// Strumok's transform T on two words at once in one 128-bit register, on
// processors with AVX-512 VBMI and GFNI, without secret-dependent addresses
// or branches.
//
// T of a word is one Kalyna column: S-box (j mod 4) on byte j, then the
// matrix. The pair is a 16-byte block of two columns, substituted with the
// zero-masked two-register byte permutes over the S-boxes held whole in
// sixteen registers, and mixed as the sum of eight terms, each a rotation of
// the columns and one GF2P8AFFINEQB by the bit matrix of multiplication by
// one element of the matrix's first row. That sum is the matrix product only
// for a circulant matrix (each row the one above rotated right by a byte);
// for any other the tables say so and the caller keeps its other forms.
#pragma once

#include <cstdint>

namespace cryptolib {

struct StrumokGfniTables {
  // The S-boxes this form looks up, copied when the object's parameters
  // take effect.
  alignas(16) uint8_t sboxes[4][256];
  // termMatrices[d]: multiplication by element d of the matrix's first row,
  // as a GF2P8AFFINEQB bit matrix, in both 64-bit halves.
  alignas(16) uint64_t termMatrices[8][2];
  // Whether the matrix is circulant, so that this form applies.
  bool circulant;
};

void BuildStrumokGfniTables(const uint8_t sboxes[1024], const uint8_t matrix[64], StrumokGfniTables& tables);

// True when the processor has AVX-512 F/BW/VL, VBMI and GFNI and the portable
// code is not forced. Read once per process.
bool StrumokGfniInUse();

// y0 = T(x0), y1 = T(x1); callers check StrumokGfniInUse() and
// tables.circulant first.
void StrumokTransformGfniPair(const StrumokGfniTables& tables, uint64_t x0, uint64_t x1, uint64_t& y0, uint64_t& y1);

}  // namespace cryptolib
