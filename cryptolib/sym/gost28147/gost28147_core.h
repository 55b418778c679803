// The folder sym/gost28147: the GOST 28147-89 block cipher (this header) with its
// own modes, MAC and key wrap, and its lane-parallel path. Relies on sym,
// sym/modes and common.
//
// GOST 28147-89 block core: key words, the S-box in the forms the block
// operations read, and the two working registers. Users load the registers,
// run a block operation and read the registers back:
//   block bytes 0..3 -> r1, bytes 4..7 -> r2 (little-endian);
//   after EncryptBlock/DecryptBlock the output block is r2 || r1;
//   MacBlock leaves its result in r1 || r2.
//
// The block operations read no table at an address taken from the key or the
// data. One block substitutes its nibbles through one byte permute over a
// 128-byte table where the processor has AVX-512 VBMI
// (gost28147_permute_chain.h), else through byte shuffles over its S-box rows
// where it has AVX-512 VL and BW (gost28147_shuffle_chain.h) or AVX2
// (gost28147_nibble_chain.h), else through each row held in a 64-bit word
// (a shift by four times the nibble); many independent blocks run eight to a
// vector with byte shuffles over the 16-entry rows (gost28147_lanes.h). The
// four 256-entry tables stay for an S-box given only as such tables (form
// kSBoxExpanded with no 4-bit rows behind it, the one case left on them) and
// for GetSBox; the *Table twins run on them for comparison.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/sym/gost28147/gost28147_permute_chain.h"
#include "cryptolib/sym/gost28147/gost28147_shuffle_chain.h"

namespace cryptolib {

// DSTU 4145-2002 default S-box (DKE No. 1), 128 cells, row 0 substituting the
// least significant nibble.
extern const uint8_t kDstu4145DefaultSBox[128];

class CGOST2814789 : public TMemAligner<16> {
 public:
  static constexpr uint32_t kBlockSize = 8;
  static constexpr uint32_t kKeySize = 32;
  static constexpr uint32_t kExpandedSBoxSize = 4096;

  // S-box input forms of SetSBox.
  enum SBoxForm : uint32_t {
    kSBoxCells = 0,        // 128 bytes, one entry a byte, row after row
    kSBoxPackedHigh = 1,   // 64 bytes, earlier entry in the high nibble
    kSBoxRowPairs = 2,     // 64 bytes, rows 2g/2g+1 paired column by column
    kSBoxExpanded = 3,     // the 4096-byte lookup tables as they are
    kSBoxPackedLow = 4,    // 64 bytes, earlier entry in the low nibble
  };

  CGOST2814789();
  CGOST2814789(const CGOST2814789&) = default;
  CGOST2814789& operator=(const CGOST2814789&) = default;
  virtual ~CGOST2814789();

  // Validates 128 cells (entries <= 15, each row a permutation) and rebuilds
  // the tables; a refused S-box leaves the previous one in force (-8).
  int32_t ExpandSBox(const uint8_t cells[128]);
  int32_t SetSBox(uint32_t id, const void* data, uint32_t length, uint32_t form);
  int32_t GetSBox(uint32_t id, void* buffer, uint32_t* length, uint32_t* form) const;

  // Key words K0..K7 from 32 key bytes, little-endian.
  void LoadKey(const uint8_t key[32]);
  void WipeKey();

  void EncryptBlock();  // 32-step encryption cycle on r1, r2
  void DecryptBlock();  // 32-step decryption cycle on r1, r2
  void MacBlock();      // 16-step MAC cycle on r1, r2
  // For each of `count` 8-byte blocks: bytes 0-3 XOR-ed into r1 and 4-7 into
  // r2 (little-endian), then MacBlock. The permute and nibble chains keep
  // the registers in their nibble form from the first block to the last.
  void MacBlocks(const uint8_t* blocks, size_t count);
  // CBC or CFB encryption of `count` blocks from `chain` (the IV or the last
  // ciphertext block, left as the last ciphertext block) on the permute or
  // nibble chain, the blocks in the nibble form throughout; false, with
  // nothing done, on the other chains, whose callers go block by block. out
  // may equal in.
  bool EncryptCbcInNibbleForm(uint8_t chain[8], const uint8_t* in, uint8_t* out, size_t count);
  bool EncryptCfbInNibbleForm(uint8_t chain[8], const uint8_t* in, uint8_t* out, size_t count);

  // ECB convenience over the register convention; out may equal in.
  void EncryptBytes(const uint8_t in[8], uint8_t out[8]);
  void DecryptBytes(const uint8_t in[8], uint8_t out[8]);

  // ECB over many blocks, several at once where the processor allows; the
  // working registers are left as they were. out may equal in.
  void EncryptEcb(const uint8_t* in, uint8_t* out, size_t count);
  void DecryptEcb(const uint8_t* in, uint8_t* out, size_t count);

  // The encryption cycle on `lanes` (at most 8) independent blocks, each with
  // its own key: lane i runs on a[i], b[i] under key words keys[0..7][i] and
  // leaves its result there (the output block is b[i] || a[i]).
  void EncryptLanes(const uint32_t keys[8][8], uint32_t a[8], uint32_t b[8], uint32_t lanes) const;

  // The cycles on the 256-entry tables, whose addresses follow the key and the
  // data: kept only to measure and check the table-free code against.
  void EncryptBytesTable(const uint8_t in[8], uint8_t out[8]);
  void DecryptBytesTable(const uint8_t in[8], uint8_t out[8]);
  void MacBlockTable();

  // False when the S-box came as 256-entry tables with no 4-bit rows behind
  // them: the block operations then run on the tables.
  bool HasNibbleRows() const { return nibbleRows_; }

  // The forms of one block's cycles: the byte permutes, the byte shuffles on
  // AVX-512, the byte shuffles on AVX2 in the nibble form, the 64-bit rows.
  // The default is the first of them the processor has; the others stay to
  // compare against.
  enum class BlockChain { kPermutes, kShuffles, kNibbles, kRows };
  static bool BlockChainAvailable(BlockChain chain);
  // Runs one block's cycles in that form, or on the rows where the processor
  // lacks it.
  void UseBlockChain(BlockChain chain);
  BlockChain UsedBlockChain() const { return blockChain_; }

  uint32_t key[8] = {};
  alignas(16) uint32_t tables[4][256];
  uint32_t r1 = 0;
  uint32_t r2 = 0;

  // Row j of the S-box (substituting nibble j of a word): entry n in bits
  // 4n..4n+3.
  uint64_t rows[8] = {};
  // The shuffle tables of byte k of a word: low[k][n] = row 2k at n,
  // high[k][n] = row 2k+1 at n shifted into the high nibble; each 16 bytes
  // twice, once for each half of a 32-byte vector.
  alignas(16) uint8_t shuffleLow[4][32] = {};
  alignas(16) uint8_t shuffleHigh[4][32] = {};
  // The permute table (gost28147_permute_chain.h), which the nibble chain
  // reads as eight shuffle tables: entry 16 i + n holds row i at n, bit 0 in
  // bit 0 and bits 1-3 in bits 5-7.
  alignas(16) uint8_t permuteTable[128] = {};

 private:
  struct BuildTag {};
  explicit CGOST2814789(BuildTag);
  // The default S-box expanded once, copied into every new core.
  static const CGOST2814789& DefaultExpansion();
  void CopySBox(const CGOST2814789& from);
  void BuildSBox(const uint8_t cells[128]);
  void SetRows(const uint8_t cells[128]);
  bool RowsFromTables();
  // True when the core runs on a chain that keeps blocks in the nibble form.
  bool InNibbleForm() const;
  void EncryptChained(Gost28147ChainedMode mode, uint8_t chain[8], const uint8_t* in, uint8_t* out, size_t count);

  static BlockChain DefaultBlockChain();

  bool nibbleRows_ = true;
  BlockChain blockChain_ = DefaultBlockChain();
};

}  // namespace cryptolib
