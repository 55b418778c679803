// The table-free block operations of GOST 28147-89 against the table-driven
// cycles they replace: one block on the byte-permute chain (where the
// processor has AVX-512 VBMI), on the byte-shuffle chain (AVX-512 VL and BW)
// and on the 64-bit rows, many blocks in vector
// lanes (where the processor has AVX2), every length and every published
// S-box, and an S-box given only as 256-entry tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cryptolib/common/status.h"
#include "cryptolib/sym/gost28147/gost28147_core.h"
#include "cryptolib/sym/gost28147/gost28147_lanes.h"
#include "tests/support/test_rng.h"
#include "tests/support/vector_file.h"

using namespace cryptolib;

namespace {

using Bytes = std::vector<uint8_t>;

const char* const kPathSBoxes[] = {"DSTU4145_DKE1", "GOSTR3411_94_TEST_PARAMSET", "GOST28147_89_CRYPTOPRO_A_PARAMSET",
                                   "GOST28147_89_CRYPTOPRO_D_PARAMSET"};

Bytes PathCells(const std::string& set) {
  static const vytest::VectorFile f("gost28147-sboxes.txt");
  return vytest::Nibbles(f[set].at("rows"));
}

Bytes RandomBytes(cryptolib::test::SeededRng& rng, size_t n) {
  Bytes b(n);
  if (n > 0) {
    EXPECT_EQ(rng.GenerateRandom(b.data(), static_cast<uint32_t>(n)), kOk);
  }
  return b;
}

Bytes TableEcb(CGOST2814789& c, const Bytes& in, bool encrypt) {
  Bytes out(in.size());
  for (size_t i = 0; i < in.size(); i += 8) {
    if (encrypt) c.EncryptBytesTable(&in[i], &out[i]);
    else c.DecryptBytesTable(&in[i], &out[i]);
  }
  return out;
}

// Block counts around the group of 16 the lanes run and the passes of 64
// the modes hand over.
const size_t kBlockCounts[] = {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 130};

TEST(Gost28147Paths, EcbMatchesTheTablesAtEveryCount) {
  cryptolib::test::SeededRng rng;
  for (const char* set : kPathSBoxes) {
    CGOST2814789 c;
    ASSERT_EQ(c.ExpandSBox(PathCells(set).data()), kOk);
    ASSERT_TRUE(c.HasNibbleRows());
    for (size_t blocks : kBlockCounts) {
      SCOPED_TRACE(std::string(set) + " blocks " + std::to_string(blocks));
      c.LoadKey(RandomBytes(rng, 32).data());
      const Bytes plain = RandomBytes(rng, 8 * blocks);
      const Bytes expected = TableEcb(c, plain, true);
      c.r1 = 0x01234567;
      c.r2 = 0x89ABCDEF;
      Bytes out(plain.size());
      c.EncryptEcb(plain.data(), out.data(), blocks);
      EXPECT_EQ(out, expected);
      EXPECT_EQ(c.r1, 0x01234567u) << "the working registers stay";
      EXPECT_EQ(c.r2, 0x89ABCDEFu);
      Bytes inPlace = expected;
      c.DecryptEcb(inPlace.data(), inPlace.data(), blocks);
      EXPECT_EQ(inPlace, plain);
      EXPECT_EQ(TableEcb(c, expected, false), plain);
      // One block at a time on the rows.
      Bytes single(plain.size());
      for (size_t i = 0; i < plain.size(); i += 8) c.EncryptBytes(&plain[i], &single[i]);
      EXPECT_EQ(single, expected);
    }
  }
}

TEST(Gost28147Paths, LanesEqualTheRowsAndTheTablesWhereInUse) {
  if (!Gost28147LanesInUse()) GTEST_SKIP() << "the vector lanes are not in use on this processor or run";
  cryptolib::test::SeededRng rng;
  CGOST2814789 c;
  ASSERT_EQ(c.ExpandSBox(PathCells("GOST28147_89_CRYPTOPRO_A_PARAMSET").data()), kOk);
  for (size_t blocks : kBlockCounts) {
    c.LoadKey(RandomBytes(rng, 32).data());
    const Bytes plain = RandomBytes(rng, 8 * blocks);
    Bytes lanes(plain.size()), back(plain.size());
    Gost28147LanesEcb(c, true, plain.data(), lanes.data(), blocks);
    EXPECT_EQ(lanes, TableEcb(c, plain, true)) << blocks;
    Gost28147LanesEcb(c, false, lanes.data(), back.data(), blocks);
    EXPECT_EQ(back, plain) << blocks;
  }
}

// Lane i under its own key, as the hash runs its four encryptions.
TEST(Gost28147Paths, EncryptLanesWithOwnKeysMatchOneBlockEach) {
  cryptolib::test::SeededRng rng;
  for (const char* set : kPathSBoxes) {
    CGOST2814789 c;
    ASSERT_EQ(c.ExpandSBox(PathCells(set).data()), kOk);
    for (uint32_t lanes = 1; lanes <= 8; ++lanes) {
      SCOPED_TRACE(std::string(set) + " lanes " + std::to_string(lanes));
      uint32_t keys[8][8], a[8], b[8];
      const Bytes k = RandomBytes(rng, sizeof keys), x = RandomBytes(rng, 64);
      std::memcpy(keys, k.data(), sizeof keys);
      std::memcpy(a, x.data(), 32);
      std::memcpy(b, x.data() + 32, 32);
      uint32_t ra[8], rb[8];
      std::memcpy(ra, a, sizeof a);
      std::memcpy(rb, b, sizeof b);
      c.EncryptLanes(keys, a, b, lanes);
      for (uint32_t i = 0; i < 8; ++i) {
        if (i >= lanes) {
          EXPECT_EQ(a[i], ra[i]) << "lane " << i << " is beyond the count";
          continue;
        }
        uint8_t key[32], in[8], out[8];
        for (int j = 0; j < 8; ++j)
          for (int byte = 0; byte < 4; ++byte) key[4 * j + byte] = uint8_t(keys[j][i] >> (8 * byte));
        for (int byte = 0; byte < 4; ++byte) {
          in[byte] = uint8_t(ra[i] >> (8 * byte));
          in[4 + byte] = uint8_t(rb[i] >> (8 * byte));
        }
        c.LoadKey(key);
        c.EncryptBytesTable(in, out);
        EXPECT_EQ(b[i], uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 | uint32_t(out[3]) << 24)
            << "lane " << i;
        EXPECT_EQ(a[i], uint32_t(out[4]) | uint32_t(out[5]) << 8 | uint32_t(out[6]) << 16 | uint32_t(out[7]) << 24)
            << "lane " << i;
      }
    }
  }
}

// Eight rows, each a random permutation of 0..15 (an S-box of a caller's own).
Bytes RandomRows(cryptolib::test::SeededRng& rng) {
  Bytes cells(128);
  for (int row = 0; row < 8; ++row) {
    uint8_t* r = &cells[16 * row];
    for (int n = 0; n < 16; ++n) r[n] = uint8_t(n);
    for (int n = 15; n > 0; --n) std::swap(r[n], r[RandomBytes(rng, 1)[0] % (n + 1)]);
  }
  return cells;
}

// The MAC cycle from registers n1, n2 on the core's path and on the tables.
void ExpectMacMatchesTables(CGOST2814789& c, uint32_t n1, uint32_t n2) {
  c.r1 = n1;
  c.r2 = n2;
  c.MacBlock();
  const uint32_t m1 = c.r1, m2 = c.r2;
  c.r1 = n1;
  c.r2 = n2;
  c.MacBlockTable();
  EXPECT_EQ(m1, c.r1);
  EXPECT_EQ(m2, c.r2);
}

using Chain = CGOST2814789::BlockChain;

struct ChainCase {
  Chain chain;
  const char* name;
};
const ChainCase kChains[] = {
    {Chain::kPermutes, "permute chain"},
    {Chain::kShuffles, "shuffle chain"},
    {Chain::kNibbles, "nibble shuffle chain"},
    {Chain::kRows, "64-bit rows"}};

// Puts the core on the given one-block chain; false (with the reason printed)
// where this processor or run lacks it.
bool SelectChain(CGOST2814789& c, const ChainCase& k) {
  if (!CGOST2814789::BlockChainAvailable(k.chain)) {
    std::printf("[  SKIPPED ] %s: not available on this processor or run\n", k.name);
    return false;
  }
  c.UseBlockChain(k.chain);
  EXPECT_EQ(c.UsedBlockChain(), k.chain);
  return true;
}

// Every one-block chain where it runs, under the named S-boxes and random rows.
TEST(Gost28147Paths, RegisterCyclesMatchTheTables) {
  cryptolib::test::SeededRng rng;
  std::vector<std::pair<std::string, Bytes>> sboxes;
  for (const char* set : kPathSBoxes) sboxes.emplace_back(set, PathCells(set));
  for (int i = 0; i < 3; ++i) sboxes.emplace_back("random rows " + std::to_string(i), RandomRows(rng));
  for (const ChainCase& chain : kChains) {
    SCOPED_TRACE(chain.name);
    for (const auto& [set, cells] : sboxes) {
      SCOPED_TRACE(set);
      CGOST2814789 c;
      if (!SelectChain(c, chain)) break;
      ASSERT_EQ(c.ExpandSBox(cells.data()), kOk);
      for (int i = 0; i < 40; ++i) {
        c.LoadKey(RandomBytes(rng, 32).data());
        const Bytes x = RandomBytes(rng, 8);
        const uint32_t n1 = uint32_t(x[0]) | uint32_t(x[1]) << 8 | uint32_t(x[2]) << 16 | uint32_t(x[3]) << 24;
        const uint32_t n2 = uint32_t(x[4]) | uint32_t(x[5]) << 8 | uint32_t(x[6]) << 16 | uint32_t(x[7]) << 24;
        ExpectMacMatchesTables(c, n1, n2);
        // EncryptBlock, then DecryptBlock on its result (the output is r2 || r1).
        c.r1 = n1;
        c.r2 = n2;
        c.EncryptBlock();
        uint8_t out[8], table[8];
        c.EncryptBytesTable(x.data(), table);
        for (int byte = 0; byte < 4; ++byte) {
          out[byte] = uint8_t(c.r2 >> (8 * byte));
          out[4 + byte] = uint8_t(c.r1 >> (8 * byte));
        }
        EXPECT_EQ(0, std::memcmp(out, table, 8)) << set;
        c.r1 = uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 | uint32_t(out[3]) << 24;
        c.r2 = uint32_t(out[4]) | uint32_t(out[5]) << 8 | uint32_t(out[6]) << 16 | uint32_t(out[7]) << 24;
        c.DecryptBlock();
        EXPECT_EQ(c.r2, n1) << set;
        EXPECT_EQ(c.r1, n2) << set;
      }
    }
  }
}

// The one-block entries in the chains the modes build from them, every
// block's input taken from the block before: CFB and CBC encryption, CBC
// decryption and the MAC cycle (and the many-block CBC and CFB encryption and
// MAC, which the permute and nibble chains run in their nibble form
// throughout), at every length up to some nine blocks and over a thousand
// blocks, each chain beside the tables on the same core.
struct BlockOps {
  void (CGOST2814789::*encrypt)(const uint8_t*, uint8_t*);
  void (CGOST2814789::*decrypt)(const uint8_t*, uint8_t*);
  void (CGOST2814789::*mac)();
};
const BlockOps kChained = {&CGOST2814789::EncryptBytes, &CGOST2814789::DecryptBytes, &CGOST2814789::MacBlock};
const BlockOps kTables = {&CGOST2814789::EncryptBytesTable, &CGOST2814789::DecryptBytesTable,
                          &CGOST2814789::MacBlockTable};

enum class ChainedMode { kCfbEncrypt, kCfbEncryptMany, kCbcEncrypt, kCbcEncryptMany, kCbcDecrypt, kMac, kMacBlocks };
const std::pair<ChainedMode, const char*> kChainedModes[] = {{ChainedMode::kCfbEncrypt, "CFB encryption"},
                                                             {ChainedMode::kCfbEncryptMany, "CFB encryption, many"},
                                                             {ChainedMode::kCbcEncrypt, "CBC encryption"},
                                                             {ChainedMode::kCbcEncryptMany, "CBC encryption, many"},
                                                             {ChainedMode::kCbcDecrypt, "CBC decryption"},
                                                             {ChainedMode::kMac, "MAC"},
                                                             {ChainedMode::kMacBlocks, "MAC over many blocks"}};

// The mode's output over `in` (CBC drops a short last block, the MAC pads it
// with zeros and gives its two registers).
Bytes RunChained(CGOST2814789& c, const BlockOps& ops, ChainedMode mode, const Bytes& iv, const Bytes& in) {
  Bytes out, prev = iv;
  c.r1 = c.r2 = 0;
  // The many-block entries on the chain under test (the CBC and CFB ones only
  // on the permute and nibble chains, over whole blocks); the tables run block by block.
  bool many = false;
  if (mode == ChainedMode::kMacBlocks && &ops == &kChained) {
    Bytes padded = in;
    padded.resize((in.size() + 7) / 8 * 8, 0);
    c.MacBlocks(padded.data(), padded.size() / 8);
    many = true;
  }
  const bool cfbMany = mode == ChainedMode::kCfbEncryptMany;
  if ((cfbMany || mode == ChainedMode::kCbcEncryptMany) && &ops == &kChained) {
    out.assign(in.begin(), in.begin() + in.size() / 8 * 8);
    many = cfbMany ? c.EncryptCfbInNibbleForm(prev.data(), out.data(), out.data(), out.size() / 8)
                   : c.EncryptCbcInNibbleForm(prev.data(), out.data(), out.data(), out.size() / 8);
    EXPECT_EQ(many, c.UsedBlockChain() == CGOST2814789::BlockChain::kPermutes ||
                        c.UsedBlockChain() == CGOST2814789::BlockChain::kNibbles);
    if (!many) out.clear();
    if (many && !out.empty()) EXPECT_TRUE(std::equal(prev.begin(), prev.end(), out.end() - 8)) << "the chain block";
  }
  for (size_t at = 0; !many && at < in.size(); at += 8) {
    const size_t n = std::min<size_t>(8, in.size() - at);
    uint8_t block[8] = {}, result[8];
    std::memcpy(block, &in[at], n);
    switch (mode) {
      case ChainedMode::kCfbEncryptMany:
        if (n < 8) break;
        [[fallthrough]];
      case ChainedMode::kCfbEncrypt:
        (c.*ops.encrypt)(prev.data(), result);
        for (size_t i = 0; i < n; ++i) prev[i] = result[i] ^= block[i];
        out.insert(out.end(), result, result + n);
        break;
      case ChainedMode::kCbcEncrypt:
      case ChainedMode::kCbcEncryptMany:
        if (n < 8) break;
        for (int i = 0; i < 8; ++i) block[i] ^= prev[i];
        (c.*ops.encrypt)(block, result);
        prev.assign(result, result + 8);
        out.insert(out.end(), result, result + 8);
        break;
      case ChainedMode::kCbcDecrypt:
        if (n < 8) break;
        (c.*ops.decrypt)(block, result);
        for (int i = 0; i < 8; ++i) result[i] ^= prev[i];
        prev.assign(block, block + 8);
        out.insert(out.end(), result, result + 8);
        break;
      case ChainedMode::kMac:
      case ChainedMode::kMacBlocks:
        for (int byte = 0; byte < 4; ++byte) {
          c.r1 ^= uint32_t(block[byte]) << (8 * byte);
          c.r2 ^= uint32_t(block[4 + byte]) << (8 * byte);
        }
        (c.*ops.mac)();
        break;
    }
  }
  if (mode == ChainedMode::kMac || mode == ChainedMode::kMacBlocks)
    for (const uint32_t r : {c.r1, c.r2})
      for (int byte = 0; byte < 4; ++byte) out.push_back(uint8_t(r >> (8 * byte)));
  return out;
}

TEST(Gost28147Paths, ChainedBlocksMatchTheTablesAtEveryLength) {
  cryptolib::test::SeededRng rng;
  std::vector<std::pair<std::string, Bytes>> sboxes;
  for (const char* set : kPathSBoxes) sboxes.emplace_back(set, PathCells(set));
  for (int i = 0; i < 2; ++i) sboxes.emplace_back("random rows " + std::to_string(i), RandomRows(rng));
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 72; ++n) lengths.push_back(n);
  lengths.push_back(8 * 1000 + 5);
  for (const ChainCase& chain : kChains) {
    SCOPED_TRACE(chain.name);
    CGOST2814789 c;
    if (!SelectChain(c, chain)) continue;
    for (const auto& [set, cells] : sboxes) {
      ASSERT_EQ(c.ExpandSBox(cells.data()), kOk);
      for (const auto& [mode, modeName] : kChainedModes)
        for (const size_t length : lengths) {
          SCOPED_TRACE(set + ", " + modeName + ", " + std::to_string(length) + " bytes");
          c.LoadKey(RandomBytes(rng, 32).data());
          const Bytes iv = RandomBytes(rng, 8), in = RandomBytes(rng, length);
          ASSERT_EQ(RunChained(c, kChained, mode, iv, in), RunChained(c, kTables, mode, iv, in));
        }
    }
  }
}

// Registers and keys whose bytes all have their top bit set, or none, or
// whose nibbles are all extreme: the shuffle chain tells a byte to be left
// zero by its top bit and splits every byte into nibbles, the permute chain
// passes every nibble's carry through the high half of its byte, and the
// additions carry through every byte or none.
TEST(Gost28147Paths, RegisterCyclesMatchTheTablesOnEdgePatterns) {
  const uint32_t kPatterns[] = {0x00000000u, 0xFFFFFFFFu, 0x80808080u, 0x7F7F7F7Fu, 0x0F0F0F0Fu, 0xF0F0F0F0u};
  const uint8_t kKeyBytes[] = {0x00, 0xFF, 0x80, 0x7F, 0x0F, 0xF0};
  for (const ChainCase& chain : kChains) {
    SCOPED_TRACE(chain.name);
    CGOST2814789 c;
    if (!SelectChain(c, chain)) continue;
    for (const uint8_t keyByte : kKeyBytes) {
      const Bytes key(32, keyByte);
      c.LoadKey(key.data());
      for (const uint32_t n1 : kPatterns)
        for (const uint32_t n2 : kPatterns) {
          SCOPED_TRACE(testing::Message() << std::hex << "key bytes " << int(keyByte) << ", registers " << n1 << " "
                                          << n2);
          ExpectMacMatchesTables(c, n1, n2);
          uint8_t in[8], out[8], table[8];
          for (int byte = 0; byte < 4; ++byte) {
            in[byte] = uint8_t(n1 >> (8 * byte));
            in[4 + byte] = uint8_t(n2 >> (8 * byte));
          }
          c.EncryptBytes(in, out);
          c.EncryptBytesTable(in, table);
          EXPECT_EQ(0, std::memcmp(out, table, 8));
          c.DecryptBytes(in, out);
          c.DecryptBytesTable(in, table);
          EXPECT_EQ(0, std::memcmp(out, table, 8));
        }
    }
  }
}

// Tables made from rows give the rows back; tables of no rows (here: the
// same tables with two entries swapped) run on the tables, with the same
// results as the table-driven cycle.
TEST(Gost28147Paths, ExpandedFormKeepsRowsOnlyWhereTheyExist) {
  cryptolib::test::SeededRng rng;
  CGOST2814789 reference;
  ASSERT_EQ(reference.ExpandSBox(PathCells("GOST28147_89_CRYPTOPRO_B_PARAMSET").data()), kOk);
  uint8_t expanded[4096];
  std::memcpy(expanded, reference.tables, sizeof expanded);
  // The swapped entries change the output only if some round looks one of
  // them up (2 in 256 a round): 33 blocks missed both once in some 4000
  // runs, 129 blocks (4128 rounds) once in about 10^14.
  constexpr size_t kBlocks = 129;
  const Bytes key = RandomBytes(rng, 32), plain = RandomBytes(rng, 8 * kBlocks);
  reference.LoadKey(key.data());
  struct Case {
    const char* what;
    size_t swapA, swapB;
    bool rows;
  } cases[] = {{"tables of rows", 0, 0, true}, {"table 2 entries 0x11, 0x22 swapped", 4 * (512 + 0x11), 4 * (512 + 0x22), false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    uint8_t tables[4096];
    std::memcpy(tables, expanded, sizeof tables);
    for (int byte = 0; byte < 4; ++byte) std::swap(tables[k.swapA + byte], tables[k.swapB + byte]);
    CGOST2814789 c;
    ASSERT_EQ(c.SetSBox(0, tables, 4096, CGOST2814789::kSBoxExpanded), kOk);
    EXPECT_EQ(c.HasNibbleRows(), k.rows);
    c.LoadKey(key.data());
    const Bytes expected = TableEcb(c, plain, true);
    if (k.rows) EXPECT_EQ(expected, TableEcb(reference, plain, true));
    else EXPECT_NE(expected, TableEcb(reference, plain, true));
    Bytes out(plain.size());
    c.EncryptEcb(plain.data(), out.data(), kBlocks);
    EXPECT_EQ(out, expected);
    uint8_t one[8];
    c.EncryptBytes(plain.data(), one);
    EXPECT_EQ(0, std::memcmp(one, expected.data(), 8));
    uint32_t keys[8][8] = {}, a[8] = {}, b[8] = {};
    c.EncryptLanes(keys, a, b, 8);
    CGOST2814789 zero;
    ASSERT_EQ(zero.SetSBox(0, tables, 4096, CGOST2814789::kSBoxExpanded), kOk);
    uint8_t zeros[8] = {}, z[8];
    zero.EncryptBytesTable(zeros, z);
    EXPECT_EQ(a[7], uint32_t(z[4]) | uint32_t(z[5]) << 8 | uint32_t(z[6]) << 16 | uint32_t(z[7]) << 24);
    // A row-less S-box followed by a row S-box returns to the rows.
    ASSERT_EQ(c.ExpandSBox(PathCells("DSTU4145_DKE1").data()), kOk);
    EXPECT_TRUE(c.HasNibbleRows());
  }
}

}  // namespace
