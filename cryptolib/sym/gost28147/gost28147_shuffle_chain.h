// GOST 28147-89 cycles on one block (the chaining modes, the MAC, GOST 34.311's
// key-dependent encryptions), each step's substitution done with byte
// shuffles instead of the 64-bit rows: the block's two registers live in
// vector registers, each copied across its vector, and a step is the
// addition, the nibble split (low nibbles in one copy, high nibbles in
// another), four shuffles over the 16-entry tables of the row pairs, a
// masking OR, the 11-bit rotation as two 64-bit rotations and a three-way XOR. Its dependent path is ten cycles,
// and it reads no address taken from the key or the data.
//
// Chosen at run time (AVX-512 VL and BW, for the ternary logic, the rotations
// and byte shuffles on all 32 registers; VY_PORTABLE_CRYPTO unset);
// elsewhere the AVX2 byte shuffles in the nibble form
// (gost28147_nibble_chain.h) or the 64-bit rows serve.
#pragma once

#include <cstdint>

namespace cryptolib {

// True when the shuffle chain can run here. Read once per process.
bool Gost28147ShuffleChainAvailable();

enum class Gost28147Cycle { kEncrypt, kDecrypt, kMac };

// The two working registers, passed and returned by value so that a block's
// chain goes through no memory between the cycles of a chaining mode.
struct TGost28147Registers {
  uint32_t a;
  uint32_t b;
};

// One cycle on the registers a, b under key words k[0..7], with the S-box
// as the core's shuffle tables (low[j] row 2j, high[j] row 2j + 1 in the
// high nibble; the first 16 bytes of each are read).
TGost28147Registers Gost28147ShuffleChain(Gost28147Cycle cycle, const uint8_t (*low)[32], const uint8_t (*high)[32],
                                          const uint32_t* k, TGost28147Registers r);

}  // namespace cryptolib
