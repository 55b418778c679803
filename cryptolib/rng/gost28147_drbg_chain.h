// The DSTU 4145-2002 generator over GOST 28147 as one chain in registers.
// Each output bit costs two dependent encryptions,
//   X := E(I xor V), V := E(I xor X),
// so the time of a request is the latency of that chain: the blocks, the key
// words and the S-box rows stay in registers from the first step of a run to
// its last, instead of going through memory and the one-block entry twice a
// step: as 64-bit rows in general registers, as byte-shuffle tables in
// vector registers (gost28147_drbg_shuffles.h) where the processor has AVX2,
// or as a byte-permute table (gost28147_drbg_permutes.h) where it has
// AVX-512 VBMI.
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

// The compiled forms of the chain, fastest first: Gost28147DrbgBytes runs the
// first one available. Tests run each against the one-block steps.
enum class Gost28147DrbgForm {
  kPermutes,   // byte permutes in vector registers (AVX-512 VBMI)
  kShuffles,   // byte shuffles in vector registers (AVX2)
  kRowsBmi2,   // the 64-bit rows, shifts by SHRX (BMI2)
  kRowsPlain,  // the 64-bit rows on any processor
};

// Whether the form can run here (VY_PORTABLE_CRYPTO leaves only kRowsPlain).
bool Gost28147DrbgFormAvailable(Gost28147DrbgForm form);

// Gost28147DrbgBytes in the given form, which must be available.
void Gost28147DrbgBytesIn(Gost28147DrbgForm form, const CGOST2814789& cipher, const uint8_t i[8], uint8_t v[8],
                          uint8_t x[8], uint8_t* out, uint32_t count);

}  // namespace cryptolib
