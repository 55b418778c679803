// S-boxes and a column-mixing matrix of any values (the standard's or a
// caller's own) in the forms the AVX-512 VBMI / GFNI code takes them: one
// Kalyna column, as Strumok's transform and Kupyna's rounds mix it.
//
// The mixing of a column sums eight terms: term d multiplies byte r of the
// column rotated by d bytes (byte r + d) by matrix[r][r + d]. For a
// circulant matrix (each row the one above rotated right by a byte) that
// element is the same in every row, and the term is one GF2P8AFFINEQB by the
// bit matrix of multiplication by it. For any other matrix each byte has its
// own factor, which only GF2P8MULB takes; it multiplies in the AES field
// (modulo x^8 + x^4 + x^3 + x + 1), not in Kalyna's (modulo
// x^8 + x^4 + x^3 + x^2 + 1). The two fields are isomorphic: the map sending
// x to a root of Kalyna's polynomial in the AES field is GF(2)-linear on
// bytes and keeps products. The S-box entries are then stored as their
// images under it, the factors likewise, and one GF2P8AFFINEQB by the
// inverse map takes the sum back.
#pragma once

#include <cstdint>

namespace cryptolib {

struct KalynaGfniParams {
  // The S-boxes as the byte permutes look them up: their own entries for a
  // circulant matrix, the entries' images in the AES field for any other.
  alignas(16) uint8_t sboxes[4][256];
  // terms[d]: for a circulant matrix the bit matrix of multiplication by
  // element d of its first row; for any other the GF2P8MULB factors, byte r
  // the image of matrix[r][r + d] in the AES field.
  uint64_t terms[8];
  // The bit matrix from the AES field back to Kalyna's (read for a matrix
  // that is not circulant).
  uint64_t fromAesField;
  // Which of the two forms the terms take.
  bool circulant;
};

// sboxes: the four S-boxes one after the other; matrix: row after row.
void BuildKalynaGfniParams(const uint8_t sboxes[1024], const uint8_t matrix[64], KalynaGfniParams& params);

}  // namespace cryptolib
