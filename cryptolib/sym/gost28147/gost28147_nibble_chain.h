// GOST 28147-89 cycles on one block with AVX2 byte shuffles in the permute
// chain's nibble form (gost28147_permute_chain.h: nibble i of a register in
// the low half of byte i of a 64-bit lane, the key words with their high
// halves all ones, the permute table's entries with bit 0 in bit 0 and bits
// 1-3 in bits 5-7), for the chains that take one block at a time (CFB and
// CBC encryption, the MAC) where AVX-512 is missing. One step is
// - the 64-bit addition (the carries pass through the key's high halves);
// - the nibbles (an AND), which index every byte of eight byte shuffles, one
//   over each row's 16 entries of the permute table;
// - blends keeping byte i of the shuffle over row i;
// - the 64-bit rotation by 19 (two shifts and an OR), which puts the
//   substituted word rotated by 11 back into the nibble form, and the XOR
//   into the other register.
// The shuffles read their tables from registers: nothing reads memory at an
// address taken from the key or the data, and nothing branches on them.
//
// Chosen at run time (AVX2; VY_PORTABLE_CRYPTO unset) where neither AVX-512
// chain runs; elsewhere the 64-bit rows serve.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cryptolib/sym/gost28147/gost28147_permute_chain.h"

namespace cryptolib {

// True when the nibble chain can run here. Read once per process.
bool Gost28147NibbleChainAvailable();

// As Gost28147PermuteChain, Gost28147PermuteMacBlocks and
// Gost28147PermuteChainedEncrypt, on the same permute table.
TGost28147Registers Gost28147NibbleChain(Gost28147Cycle cycle, const uint8_t table[128], const uint32_t* k,
                                         TGost28147Registers r);
TGost28147Registers Gost28147NibbleMacBlocks(const uint8_t table[128], const uint32_t* k, TGost28147Registers r,
                                             const uint8_t* blocks, size_t count);
void Gost28147NibbleChainedEncrypt(Gost28147ChainedMode mode, const uint8_t table[128], const uint32_t* k,
                                   uint8_t chain[8], const uint8_t* in, uint8_t* out, size_t count);

}  // namespace cryptolib
