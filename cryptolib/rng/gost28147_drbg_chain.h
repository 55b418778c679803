// The DSTU 4145-2002 generator over GOST 28147 as one chain in registers.
// Each output bit costs two dependent encryptions,
//   X := E(I xor V), V := E(I xor X),
// so the time of a request is the latency of that chain: the blocks, the key
// words and the S-box rows stay in registers from the first step of a run to
// its last, instead of going through memory and the one-block entry twice a
// step.
#pragma once

#include <cstdint>

#include "cryptolib/sym/gost28147/gost28147_core.h"

namespace cryptolib {

// Appends `count` output bytes at `out`, eight steps a byte, the first
// step's bit (bit 0 of X's first byte) in bit 7. V and X are left as the last
// step leaves them. The cipher must have its S-box as 4-bit rows
// (HasNibbleRows()): the tables-only S-box has no register form.
void Gost28147DrbgBytes(const CGOST2814789& cipher, const uint8_t i[8], uint8_t v[8], uint8_t x[8], uint8_t* out,
                        uint32_t count);

}  // namespace cryptolib
