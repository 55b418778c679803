// GOST 28147-89 cycles on one block with AVX-512 VBMI byte permutes, for the
// chains that take one block at a time (CFB and CBC encryption, the MAC).
//
// Each register is held one nibble to a byte: nibble i of the word in the low
// half of byte i of a 64-bit lane, the high halves zero. The key words are
// held the same way with their high halves all ones, so a 64-bit addition
// passes each nibble's carry through the ones of its byte into the next
// nibble and leaves the eight nibbles of the sum exact. One step is then
// - the addition;
// - the index: each byte's nibble with the byte's number above it (one
//   ternary logic operation);
// - one permute of the 128-byte table: entry 16 i + n is row i at n with its
//   bit 0 in bit 0 and its bits 1-3 in bits 5-7;
// - a 64-bit rotation by 19, which takes bit 0 of byte i to bit 3 of byte
//   i + 2 and bits 5-7 to bits 0-2 of byte i + 3: in nibble terms, the
//   substituted word rotated left by 11, the high halves left zero;
// - the XOR into the other register.
// Five dependent instructions; nothing reads memory at an address taken from
// the key or the data, and nothing branches on them.
//
// Chosen at run time (AVX-512 F, VL, BW and VBMI, and BMI2 for the changes of
// form at each end; VY_PORTABLE_CRYPTO unset); elsewhere the byte shuffles or
// the 64-bit rows serve.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cryptolib/sym/gost28147/gost28147_shuffle_chain.h"

namespace cryptolib {

// True when the permute chain can run here. Read once per process.
bool Gost28147PermuteChainAvailable();

// Entry 16 i + n of the permute table from row i of the S-box (cells[16 i + n]).
void Gost28147BuildPermuteTable(const uint8_t cells[128], uint8_t table[128]);

// One cycle on the registers a, b under key words k[0..7].
TGost28147Registers Gost28147PermuteChain(Gost28147Cycle cycle, const uint8_t table[128], const uint32_t* k,
                                          TGost28147Registers r);

// The MAC over `count` 8-byte blocks from the registers a, b: each block
// XOR-ed in (bytes 0-3 into a, 4-7 into b, little-endian), then the MAC
// cycle. The registers stay in the nibble form from the first block to the
// last, and each block goes into that form off the chain.
TGost28147Registers Gost28147PermuteMacBlocks(const uint8_t table[128], const uint32_t* k, TGost28147Registers r,
                                              const uint8_t* blocks, size_t count);

// The chained encryptions over `count` 8-byte blocks, from `chain` (the IV
// or the last ciphertext block; left as the last ciphertext block), each
// block's bytes 0-3 going to a and 4-7 to b as EncryptBytes takes them:
// CBC (the plaintext XOR the chain block is encrypted) or CFB (the chain
// block is encrypted and XOR-ed into the plaintext). The registers stay in
// the nibble form throughout; out may equal in.
enum class Gost28147ChainedMode { kCbc, kCfb };
void Gost28147PermuteChainedEncrypt(Gost28147ChainedMode mode, const uint8_t table[128], const uint32_t* k,
                                    uint8_t chain[8], const uint8_t* in, uint8_t* out, size_t count);

}  // namespace cryptolib
