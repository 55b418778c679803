// The table-free block code beside the table-driven code it replaced, on the
// same data: GOST 28147 in groups (ECB, the gamming mode's work), one block
// at a time in a chain (CFB, CBC encryption), the MAC cycle, and the four
// encryptions of a GOST 34.311 step; AES-128 without AES-NI, GFNI and
// vector-permute beside T-tables, in counter mode and chained one block at a
// time (CBC encryption) within one call or a call a block. OpenSSL's AES-128 CTR without AES-NI for comparison is the
// OpenSslCipher/aes128_ctr row of bench_sym.cpp run with
// OPENSSL_ia32cap=~0x200000200000000. Strumok-256's keystream and its key
// and IV loading: the code without secret addresses as chosen (consttime:
// AVX-512 VBMI byte permutes and GFNI affine maps where the processor has
// them, else the byte shuffles, or the masked S-box reads under
// VY_PORTABLE_CRYPTO=1), the AVX-512 BW / AVX2 byte shuffles it replaces
// (shuffles), and the table lookups (tables); the keystream also under a
// matrix of the caller's that is not circulant (own_matrix_...).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "cryptolib/sym/aes/aes_core.h"
#include "cryptolib/sym/aes/aes_gfni.h"
#include "cryptolib/sym/aes/aes_vperm.h"
#include "cryptolib/sym/gost28147/gost28147_core.h"
#include "cryptolib/sym/kalyna/kalyna_tables.h"
#include "cryptolib/sym/strumok/strumok_cipher.h"

namespace {

using cryptolib::CGOST2814789;

CGOST2814789 KeyedGost() {
  CGOST2814789 c;
  uint8_t key[32];
  for (int i = 0; i < 32; ++i) key[i] = uint8_t(17 * i + 3);
  c.LoadKey(key);
  return c;
}

void GostEcb(benchmark::State& state, bool tables) {
  CGOST2814789 c = KeyedGost();
  const size_t blocks = size_t(state.range(0)) / 8;
  std::vector<uint8_t> data(8 * blocks, 0x5A);
  for (auto _ : state) {
    if (tables) {
      for (size_t i = 0; i < blocks; ++i) c.EncryptBytesTable(&data[8 * i], &data[8 * i]);
    } else {
      c.EncryptEcb(data.data(), data.data(), blocks);
    }
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// The one-block chains: the tables, the 64-bit rows, the AVX2 byte shuffles
// in the nibble form, the AVX-512 byte shuffles, the byte permutes.
enum GostChainPath { kGostTables, kGostRows, kGostNibbles, kGostShuffles, kGostPermutes };

CGOST2814789 KeyedGostOn(benchmark::State& state, GostChainPath path) {
  using Chain = CGOST2814789::BlockChain;
  CGOST2814789 c = KeyedGost();
  const Chain chain = path == kGostPermutes   ? Chain::kPermutes
                      : path == kGostShuffles ? Chain::kShuffles
                      : path == kGostNibbles  ? Chain::kNibbles
                                              : Chain::kRows;
  c.UseBlockChain(chain);
  if (c.UsedBlockChain() != chain) state.SkipWithError("this block chain is not available here");
  return c;
}

// Each block's input is the previous block's output, as in CFB.
void GostChain(benchmark::State& state, GostChainPath path) {
  const bool tables = path == kGostTables;
  CGOST2814789 c = KeyedGostOn(state, path);
  const size_t blocks = size_t(state.range(0)) / 8;
  uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (auto _ : state) {
    for (size_t i = 0; i < blocks; ++i) {
      if (tables) c.EncryptBytesTable(block, block);
      else c.EncryptBytes(block, block);
    }
    benchmark::DoNotOptimize(block);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// The MAC over 1 KiB as the MAC object runs it: MacBlocks on the chains, the
// block-by-block XOR and cycle on the tables.
void GostMac(benchmark::State& state, GostChainPath path) {
  const bool tables = path == kGostTables;
  CGOST2814789 c = KeyedGostOn(state, path);
  const size_t blocks = size_t(state.range(0)) / 8;
  std::vector<uint8_t> data(8 * blocks, 0);
  for (size_t i = 0; i < blocks; ++i) data[8 * i] = uint8_t(i);
  c.r1 = c.r2 = 0;
  for (auto _ : state) {
    if (tables) {
      for (size_t i = 0; i < blocks; ++i) {
        c.r1 ^= uint32_t(data[8 * i]);
        c.MacBlockTable();
      }
    } else {
      c.MacBlocks(data.data(), blocks);
    }
    benchmark::DoNotOptimize(c.r1);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// The encryptions of a hash step (32 bytes of message): four blocks under
// four keys.
void Gost34311Encryptions(benchmark::State& state, bool tables) {
  CGOST2814789 c = KeyedGost();
  const size_t steps = size_t(state.range(0)) / 32;
  uint32_t keys[8][8], a[8] = {}, b[8] = {};
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i) keys[j][i] = 0x01010101u * uint32_t(8 * j + i + 1);
  uint8_t keyBytes[4][32];
  for (int lane = 0; lane < 4; ++lane)
    for (int j = 0; j < 8; ++j)
      for (int byte = 0; byte < 4; ++byte) keyBytes[lane][4 * j + byte] = uint8_t(keys[j][lane] >> (8 * byte));
  uint8_t blocks[4][8] = {};
  for (auto _ : state) {
    for (size_t s = 0; s < steps; ++s) {
      if (tables) {
        for (int lane = 0; lane < 4; ++lane) {
          c.LoadKey(keyBytes[lane]);
          c.EncryptBytesTable(blocks[lane], blocks[lane]);
        }
      } else {
        c.EncryptLanes(keys, a, b, 4);
      }
    }
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(blocks);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void KeyAes128(cryptolib::CAes128& aes) {
  uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  aes.ExpandKey(key);
}

// The GFNI rows report an error where the processor lacks GFNI.
bool AesFormRuns(benchmark::State& state, cryptolib::AesSoftwareForm form) {
  if (cryptolib::AesSoftwareFormAvailable(form)) return true;
  state.SkipWithError("this form does not run on this processor");
  return false;
}

void AesPortableCtr(benchmark::State& state, cryptolib::AesSoftwareForm form) {
  if (!AesFormRuns(state, form)) return;
  cryptolib::CAes128 aes;
  KeyAes128(aes);
  const size_t blocks = size_t(state.range(0)) / 16;
  std::vector<uint8_t> data(16 * blocks, 0x5A);
  uint8_t counter[16] = {};
  for (auto _ : state) {
    switch (form) {
      case cryptolib::AesSoftwareForm::kGfni:
        cryptolib::AesGfniCtr(aes.roundKeys_, 10, counter, data.data(), data.data(), blocks);
        break;
      case cryptolib::AesSoftwareForm::kVectorPermute:
        cryptolib::AesVpermCtr(aes.roundKeys_, 10, counter, data.data(), data.data(), blocks);
        break;
      case cryptolib::AesSoftwareForm::kTables:
        for (size_t i = 0; i < blocks; ++i) {
          std::memcpy(aes.block_, counter, 16);
          aes.EncryptBlockTable(10);
          for (int b = 0; b < 16; ++b) data[16 * i + b] ^= aes.block_[b];
          for (int b = 15; b >= 8 && ++counter[b] == 0; --b) {
          }
        }
        break;
    }
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void AesPortableChain(benchmark::State& state, cryptolib::AesSoftwareForm form) {
  if (!AesFormRuns(state, form)) return;
  cryptolib::CAes128 aes;
  KeyAes128(aes);
  const size_t blocks = size_t(state.range(0)) / 16;
  std::vector<uint8_t> data(16 * blocks, 0x5A);
  uint8_t chain[16] = {};
  for (auto _ : state) {
    switch (form) {
      case cryptolib::AesSoftwareForm::kGfni:
        cryptolib::AesGfniEncryptCbc(aes.roundKeys_, 10, chain, data.data(), data.data(), blocks);
        break;
      case cryptolib::AesSoftwareForm::kVectorPermute:
        cryptolib::AesVpermEncryptCbc(aes.roundKeys_, 10, chain, data.data(), data.data(), blocks);
        break;
      case cryptolib::AesSoftwareForm::kTables:
        for (size_t i = 0; i < blocks; ++i) {
          for (int b = 0; b < 16; ++b) aes.block_[b] ^= data[16 * i + b];
          aes.EncryptBlockTable(10);
          std::memcpy(&data[16 * i], aes.block_, 16);
        }
        break;
    }
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// Chained as AesPortableChain, each block a call of the object's one-block
// operation on the form asked for (the single-block modes' way: CFB, OFB,
// the MACs), the call and the form's choice included.
void AesBlockCalls(benchmark::State& state, cryptolib::AesSoftwareForm form) {
  if (!AesFormRuns(state, form)) return;
  cryptolib::CAes128 aes;
  aes.UseForm(form);
  KeyAes128(aes);
  const size_t blocks = size_t(state.range(0)) / 16;
  std::vector<uint8_t> data(16 * blocks, 0x5A);
  for (auto _ : state) {
    for (size_t i = 0; i < blocks; ++i) {
      for (int b = 0; b < 16; ++b) aes.block_[b] ^= data[16 * i + b];
      aes.EncryptBlock();
      std::memcpy(&data[16 * i], aes.block_, 16);
    }
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

enum class StrumokForm { kChosen, kShuffles, kTables };

// ownMatrix: the standard matrix with its first two rows swapped, a matrix
// that is not circulant (the GFNI form then multiplies in the AES field).
void KeyStrumok(cryptolib::Strumok256& c, StrumokForm form, bool ownMatrix = false) {
  uint8_t key[32], iv[32];
  for (int i = 0; i < 32; ++i) key[i] = uint8_t(29 * i + 7), iv[i] = uint8_t(i);
  c.UseTables(form == StrumokForm::kTables);
  c.UseGfni(form == StrumokForm::kChosen);
  if (ownMatrix) {
    uint8_t matrix[64];
    std::memcpy(matrix, cryptolib::kKalynaMds + 8, 8);
    std::memcpy(matrix + 8, cryptolib::kKalynaMds, 8);
    std::memcpy(matrix + 16, cryptolib::kKalynaMds + 16, 48);
    c.SetParamValue(1, matrix, sizeof matrix, 0);
  }
  c.SetKey(key, 256, true);
  c.LoadIV(iv, 32);
}

void StrumokKeystream(benchmark::State& state, StrumokForm form, bool ownMatrix) {
  cryptolib::Strumok256 c;
  KeyStrumok(c, form, ownMatrix);
  std::vector<uint8_t> data(size_t(state.range(0)), 0);
  const uint32_t blocks = uint32_t(data.size() / c.kBlockSize);
  for (auto _ : state) {
    c.ProcessBlocks(data.data(), data.data(), blocks);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// The register loaded from key and IV and the 32 initialisation clockings.
void StrumokKeyAndIv(benchmark::State& state, StrumokForm form) {
  cryptolib::Strumok256 c;
  for (auto _ : state) {
    KeyStrumok(c, form);
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK_CAPTURE(StrumokKeystream, consttime, StrumokForm::kChosen, false)->Arg(8192);
BENCHMARK_CAPTURE(StrumokKeystream, shuffles, StrumokForm::kShuffles, false)->Arg(8192);
BENCHMARK_CAPTURE(StrumokKeystream, tables, StrumokForm::kTables, false)->Arg(8192);
BENCHMARK_CAPTURE(StrumokKeystream, own_matrix_consttime, StrumokForm::kChosen, true)->Arg(8192);
BENCHMARK_CAPTURE(StrumokKeystream, own_matrix_shuffles, StrumokForm::kShuffles, true)->Arg(8192);
BENCHMARK_CAPTURE(StrumokKeystream, own_matrix_tables, StrumokForm::kTables, true)->Arg(8192);
BENCHMARK_CAPTURE(StrumokKeyAndIv, consttime, StrumokForm::kChosen);
BENCHMARK_CAPTURE(StrumokKeyAndIv, shuffles, StrumokForm::kShuffles);
BENCHMARK_CAPTURE(StrumokKeyAndIv, tables, StrumokForm::kTables);
BENCHMARK_CAPTURE(AesPortableCtr, gfni, cryptolib::AesSoftwareForm::kGfni)->Arg(8192);
BENCHMARK_CAPTURE(AesPortableCtr, vperm, cryptolib::AesSoftwareForm::kVectorPermute)->Arg(8192);
BENCHMARK_CAPTURE(AesPortableCtr, tables, cryptolib::AesSoftwareForm::kTables)->Arg(8192);
BENCHMARK_CAPTURE(AesPortableChain, gfni, cryptolib::AesSoftwareForm::kGfni)->Arg(8192);
BENCHMARK_CAPTURE(AesPortableChain, vperm, cryptolib::AesSoftwareForm::kVectorPermute)->Arg(8192);
BENCHMARK_CAPTURE(AesPortableChain, tables, cryptolib::AesSoftwareForm::kTables)->Arg(8192);
BENCHMARK_CAPTURE(AesBlockCalls, gfni, cryptolib::AesSoftwareForm::kGfni)->Arg(8192);
BENCHMARK_CAPTURE(AesBlockCalls, vperm, cryptolib::AesSoftwareForm::kVectorPermute)->Arg(8192);
BENCHMARK_CAPTURE(AesBlockCalls, tables, cryptolib::AesSoftwareForm::kTables)->Arg(8192);
BENCHMARK_CAPTURE(GostEcb, lanes, false)->Arg(1024);
BENCHMARK_CAPTURE(GostEcb, tables, true)->Arg(1024);
BENCHMARK_CAPTURE(GostChain, permutes, kGostPermutes)->Arg(1024);
BENCHMARK_CAPTURE(GostChain, shuffles, kGostShuffles)->Arg(1024);
BENCHMARK_CAPTURE(GostChain, nibbles, kGostNibbles)->Arg(1024);
BENCHMARK_CAPTURE(GostChain, rows, kGostRows)->Arg(1024);
BENCHMARK_CAPTURE(GostChain, tables, kGostTables)->Arg(1024);
BENCHMARK_CAPTURE(GostMac, permutes, kGostPermutes)->Arg(1024);
BENCHMARK_CAPTURE(GostMac, shuffles, kGostShuffles)->Arg(1024);
BENCHMARK_CAPTURE(GostMac, nibbles, kGostNibbles)->Arg(1024);
BENCHMARK_CAPTURE(GostMac, rows, kGostRows)->Arg(1024);
BENCHMARK_CAPTURE(GostMac, tables, kGostTables)->Arg(1024);
BENCHMARK_CAPTURE(Gost34311Encryptions, lanes, false)->Arg(1024);
BENCHMARK_CAPTURE(Gost34311Encryptions, tables, true)->Arg(1024);
