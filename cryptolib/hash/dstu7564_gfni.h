// Kupyna's two permutations under S-boxes and a matrix of the caller's own,
// on processors with AVX-512 VBMI and GFNI, without secret-dependent
// addresses or branches: a state of 8 or 16 columns in one or two 512-bit
// registers, its bytes looked up in the S-boxes by the byte permutes over
// registers of kalyna_gfni_ops.h, the row shift and the rows of the column
// mixing brought together by one byte permute a term, and the terms
// multiplied as the parameters' form gives (kalyna_gfni_params.h).
//
// Chosen at run time (AVX-512 F/BW/VL/VBMI and GFNI, VY_PORTABLE_CRYPTO
// unset); with the standard's S-boxes and matrix the row registers of
// kalyna_lanes.h serve instead.
#pragma once

#include <cstdint>

#include "cryptolib/sym/kalyna/kalyna_gfni_params.h"

namespace cryptolib {

// True when this path can run here.
bool KupynaGfniAvailable();

// The two permutations of one compression, each of Rounds rounds on a state
// of Columns (8 or 16) columns under the parameters: xorState through the
// XOR-constant permutation, addState (when not null) through the additive
// one, both in place.
template <uint32_t Columns, uint32_t Rounds>
void KupynaPermuteGfni(const KalynaGfniParams& params, uint64_t* xorState, uint64_t* addState);

}  // namespace cryptolib
