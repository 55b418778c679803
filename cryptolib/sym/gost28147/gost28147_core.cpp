#include "cryptolib/sym/gost28147/gost28147_core.h"

#include <cstring>
#include <new>

#include "cryptolib/common/byte_order.h"
#include "cryptolib/common/cpu_features.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"
#include "cryptolib/sym/gost28147/gost28147_lanes.h"
#include "cryptolib/sym/gost28147/gost28147_nibble_chain.h"

namespace cryptolib {

const uint8_t kDstu4145DefaultSBox[128] = {
    0xA, 0x9, 0xD, 0x6, 0xE, 0xB, 0x4, 0x5, 0xF, 0x1, 0x3, 0xC, 0x7, 0x0, 0x8, 0x2,
    0x8, 0x0, 0xC, 0x4, 0x9, 0x6, 0x7, 0xB, 0x2, 0x3, 0x1, 0xF, 0x5, 0xE, 0xA, 0xD,
    0xF, 0x6, 0x5, 0x8, 0xE, 0xB, 0xA, 0x4, 0xC, 0x0, 0x3, 0x7, 0x2, 0x9, 0x1, 0xD,
    0x3, 0x8, 0xD, 0x9, 0x6, 0xB, 0xF, 0x0, 0x2, 0x5, 0xC, 0xA, 0x4, 0xE, 0x1, 0x7,
    0xF, 0x8, 0xE, 0x9, 0x7, 0x2, 0x0, 0xD, 0xC, 0x6, 0x1, 0x5, 0xB, 0x4, 0x3, 0xA,
    0x2, 0x8, 0x9, 0x7, 0x5, 0xF, 0x0, 0xB, 0xC, 0x1, 0xD, 0xE, 0xA, 0x3, 0x6, 0x4,
    0x3, 0x8, 0xB, 0x5, 0x6, 0x4, 0xE, 0xA, 0x2, 0xC, 0x1, 0x7, 0x9, 0xF, 0xD, 0x0,
    0x1, 0x2, 0x3, 0xE, 0x6, 0xD, 0xB, 0x8, 0xF, 0xA, 0xC, 0x5, 0x7, 0x9, 0x0, 0x4,
};

using bytes::LoadLe32;
using bytes::StoreLe32;

namespace {

// One step on the tables: b ^= F(a + k), F the substitution of all eight
// nibbles and the 11-bit rotation in four lookups. The steps form one
// dependent chain, so the four table words are combined as a tree with b
// folded in beside them (three levels after the loads, not four in a row);
// the third byte, whose index takes two instructions to extract, joins last.
struct TableStep {
  const uint32_t (*t)[256];
  [[gnu::always_inline]] void operator()(uint32_t a, uint32_t& b, uint32_t k) const {
    const uint32_t w = a + k;
    uint32_t low = t[0][w & 0xFF] ^ t[1][(w >> 8) & 0xFF];
    uint32_t high = b ^ t[3][w >> 24];
    // Empty statements that pin the two halves: without them the compiler
    // rewrites the tree as a chain again.
    asm("" : "+r"(low));
    asm("" : "+r"(high));
    b = (low ^ high) ^ t[2][(w >> 16) & 0xFF];
  }
};

// x rotated right by n modulo 64.
[[gnu::always_inline]] inline uint64_t RotateRight(uint64_t x, uint32_t n) {
#if defined(__x86_64__)
  // The instruction reads its count modulo 64 itself; written out so that
  // the compiler adds no masking of n.
  asm("ror %%cl, %0" : "+r"(x) : "c"(n));
  return x;
#else
  n &= 63;
  return (x >> n) | (x << ((64 - n) & 63));
#endif
}

// One step on the 64-bit rows: nibble j of a + k picks its entry of row j by
// a rotation of four times its value. A rotation by a register is as fast
// for every count, and no memory is read at an address the data chooses.
// Row j comes rotated left by 4j (RotatedRows), so that the rotation right by
// four times the nibble lands the entry at bits 4j to 4j + 3, where one AND
// keeps it: a shift down, a mask and a shift up in place of the rotation
// and the AND would be one more shift-class operation per nibble, the kind
// this step runs out of first (0.89 of that form's time on a Zen 3 core).
// Four times nibble j is the sum rotated right by 4j - 2 (for nibble 0, the
// sum times 4). The rotation reads its count modulo 64, so that count needs
// bits 0 and 1 clear and nothing else: they are the top bits of nibble j - 1,
// which one AND clears in the odd nibbles for the even j and another in the
// even nibbles for the odd j (0.93 of the time of an AND per nibble). The
// eight entries are combined as a tree (pinned, as in TableStep) so that the
// step's chain is the depth of the tree, not eight ORs in a row.
struct NibbleStep {
  const uint64_t* rotatedRows;
  [[gnu::always_inline]] void operator()(uint32_t a, uint32_t& b, uint32_t k) const {
    const uint32_t w = a + k;
    const uint32_t forEven = w & 0x3F3F3F3Fu, forOdd = w & 0xF3F3F3F3u;
    uint32_t v[8];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
      const uint32_t count = j == 0 ? w * 4 : bytes::Rotr(j % 2 == 0 ? forEven : forOdd, unsigned(4 * j - 2));
      v[j] = uint32_t(RotateRight(rotatedRows[j], count)) & (0xFu << (4 * j));
    }
    uint32_t low = v[0] | v[1], mid = v[2] | v[3], high = v[4] | v[5], top = v[6] | v[7];
    asm("" : "+r"(low), "+r"(mid), "+r"(high), "+r"(top));
    b ^= bytes::Rotl((low | mid) | (high | top), 11);
  }
};

// The rows as NibbleStep reads them, row j rotated left by 4j: made once a
// block, in registers.
struct RotatedRows {
  uint64_t row[8];
  [[gnu::always_inline]] explicit RotatedRows(const uint64_t* rows) {
    row[0] = rows[0];
#pragma GCC unroll 7
    for (int j = 1; j < 8; ++j) row[j] = bytes::Rotl(rows[j], unsigned(4 * j));
  }
};

// Eight steps with the subkeys in order, or in reverse order. Odd steps
// update b from a, even steps a from b; the registers never swap.
template <bool Up, class Step>
[[gnu::always_inline]] inline void EightSteps(const Step& step, const uint32_t* k, uint32_t& a, uint32_t& b) {
#pragma GCC unroll 4
  for (int i = 0; i < 8; i += 2) {
    step(a, b, k[Up ? i : 7 - i]);
    step(b, a, k[Up ? i + 1 : 6 - i]);
  }
}

// The cycles on two registers held in locals.
template <class Step>
[[gnu::always_inline]] inline void Encipher(const Step& step, const uint32_t* k, uint32_t& a, uint32_t& b) {
  for (int pass = 0; pass < 3; ++pass) EightSteps<true>(step, k, a, b);
  EightSteps<false>(step, k, a, b);
}
template <class Step>
[[gnu::always_inline]] inline void Decipher(const Step& step, const uint32_t* k, uint32_t& a, uint32_t& b) {
  EightSteps<true>(step, k, a, b);
  for (int pass = 0; pass < 3; ++pass) EightSteps<false>(step, k, a, b);
}
template <class Step>
[[gnu::always_inline]] inline void MacCycle(const Step& step, const uint32_t* k, uint32_t& a, uint32_t& b) {
  for (int pass = 0; pass < 2; ++pass) EightSteps<true>(step, k, a, b);
}

// The cycles on the rows as functions of their own: once compiled for BMI2,
// whose RORX rotates each nibble's index out of the sum into a register of
// its own (the plain rotation overwrites its operand, a copy more a nibble),
// and once for any processor.
using RowsCycle = Gost28147Cycle;

// The registers are copied into locals: a store through a reference that may
// alias the key words would otherwise sit on the chain of every step.
template <RowsCycle C>
[[gnu::always_inline]] inline void RunRows(const uint64_t* rows, const uint32_t* k, uint32_t& a, uint32_t& b) {
  uint32_t x = a, y = b;
  const RotatedRows rotated(rows);
  const NibbleStep step{rotated.row};
  if (C == RowsCycle::kEncrypt) Encipher(step, k, x, y);
  else if (C == RowsCycle::kDecrypt) Decipher(step, k, x, y);
  else MacCycle(step, k, x, y);
  a = x;
  b = y;
}

#if defined(__x86_64__) || defined(__i386__)
template <RowsCycle C>
[[gnu::target("bmi2")]] void RowsBmi2(const uint64_t* rows, const uint32_t* k, uint32_t& a, uint32_t& b) {
  RunRows<C>(rows, k, a, b);
}
#endif

template <RowsCycle C>
void RowsPlain(const uint64_t* rows, const uint32_t* k, uint32_t& a, uint32_t& b) {
  RunRows<C>(rows, k, a, b);
}

bool RowsBmi2InUse() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool inUse = CpuHas(CpuFeature::kBmi2);
  return inUse;
#else
  return false;
#endif
}

// The block chain the core uses.
template <RowsCycle C>
inline void Rows(const CGOST2814789& c, const uint32_t* k, uint32_t& a, uint32_t& b) {
  using Chain = CGOST2814789::BlockChain;
  if (c.UsedBlockChain() != Chain::kRows) {
    const Chain chain = c.UsedBlockChain();
    const TGost28147Registers r = chain == Chain::kPermutes ? Gost28147PermuteChain(C, c.permuteTable, k, {a, b})
                                  : chain == Chain::kNibbles
                                      ? Gost28147NibbleChain(C, c.permuteTable, k, {a, b})
                                      : Gost28147ShuffleChain(C, c.shuffleLow, c.shuffleHigh, k, {a, b});
    a = r.a;
    b = r.b;
    return;
  }
#if defined(__x86_64__) || defined(__i386__)
  if (RowsBmi2InUse()) return RowsBmi2<C>(c.rows, k, a, b);
#endif
  RowsPlain<C>(c.rows, k, a, b);
}

}  // namespace

// Every core starts from the default S-box, and a GOST 34.311 hash makes a
// core and sets its S-box again on each start (a password-based derivation
// starts one on every iteration): the default's 4 KB of tables are built once
// and copied, not rebuilt each time. The expansion is never destroyed, so a
// core made while the process exits still finds it.
CGOST2814789::CGOST2814789(BuildTag) { BuildSBox(kDstu4145DefaultSBox); }

const CGOST2814789& CGOST2814789::DefaultExpansion() {
  alignas(CGOST2814789) static unsigned char storage[sizeof(CGOST2814789)];
  static const CGOST2814789* const expanded = ::new (storage) CGOST2814789(BuildTag{});
  return *expanded;
}

CGOST2814789::CGOST2814789() { CopySBox(DefaultExpansion()); }

void CGOST2814789::CopySBox(const CGOST2814789& from) {
  std::memcpy(tables, from.tables, sizeof(tables));
  std::memcpy(rows, from.rows, sizeof(rows));
  std::memcpy(shuffleLow, from.shuffleLow, sizeof(shuffleLow));
  std::memcpy(shuffleHigh, from.shuffleHigh, sizeof(shuffleHigh));
  std::memcpy(permuteTable, from.permuteTable, sizeof(permuteTable));
  nibbleRows_ = from.nibbleRows_;
}

CGOST2814789::~CGOST2814789() { WipeKey(); }

bool CGOST2814789::BlockChainAvailable(BlockChain chain) {
  switch (chain) {
    case BlockChain::kPermutes: return Gost28147PermuteChainAvailable();
    case BlockChain::kShuffles: return Gost28147ShuffleChainAvailable();
    case BlockChain::kNibbles: return Gost28147NibbleChainAvailable();
    case BlockChain::kRows: return true;
  }
  return false;
}

CGOST2814789::BlockChain CGOST2814789::DefaultBlockChain() {
  static const BlockChain chain = BlockChainAvailable(BlockChain::kPermutes)   ? BlockChain::kPermutes
                                  : BlockChainAvailable(BlockChain::kShuffles) ? BlockChain::kShuffles
                                  : BlockChainAvailable(BlockChain::kNibbles)  ? BlockChain::kNibbles
                                                                               : BlockChain::kRows;
  return chain;
}

void CGOST2814789::UseBlockChain(BlockChain chain) {
  blockChain_ = BlockChainAvailable(chain) ? chain : BlockChain::kRows;
}

void CGOST2814789::WipeKey() {
  SecureWipe(key, sizeof(key));
  SecureWipe(&r1, sizeof(r1));
  SecureWipe(&r2, sizeof(r2));
}

int32_t CGOST2814789::ExpandSBox(const uint8_t cells[128]) {
  for (int i = 0; i < 128; ++i)
    if (cells[i] > 15) return kBadValue;
  for (int row = 0; row < 8; ++row) {
    uint32_t seen = 0;
    for (int c = 0; c < 16; ++c) seen |= 1u << cells[16 * row + c];
    if (seen != 0xFFFF) return kBadValue;
  }
  if (std::memcmp(cells, kDstu4145DefaultSBox, 128) == 0)
    CopySBox(DefaultExpansion());
  else
    BuildSBox(cells);
  return kOk;
}

void CGOST2814789::BuildSBox(const uint8_t cells[128]) {
  for (int k = 0; k < 4; ++k) {
    const uint8_t* low = cells + 16 * (2 * k);
    const uint8_t* high = cells + 16 * (2 * k + 1);
    for (uint32_t x = 0; x < 256; ++x) {
      const uint32_t v = (uint32_t(high[x >> 4]) << 4 | low[x & 15]) << (8 * k);
      tables[k][x] = bytes::Rotl(v, 11);
    }
  }
  SetRows(cells);
}

void CGOST2814789::SetRows(const uint8_t cells[128]) {
  for (int j = 0; j < 8; ++j) {
    uint64_t row = 0;
    for (int n = 0; n < 16; ++n) row |= uint64_t(cells[16 * j + n]) << (4 * n);
    rows[j] = row;
  }
  for (int k = 0; k < 4; ++k)
    for (int n = 0; n < 32; ++n) {
      shuffleLow[k][n] = cells[16 * (2 * k) + n % 16];
      shuffleHigh[k][n] = static_cast<uint8_t>(cells[16 * (2 * k + 1) + n % 16] << 4);
    }
  Gost28147BuildPermuteTable(cells, permuteTable);
  nibbleRows_ = true;
}

// 256-entry tables made from 4-bit rows give the rows back: entry x of table
// k, turned back by the rotation and shifted down, is row 2k+1 at the high
// nibble of x beside row 2k at its low nibble. Any other tables keep the
// table-driven operations (and nibbleRows_ false).
bool CGOST2814789::RowsFromTables() {
  uint8_t cells[128];
  for (int k = 0; k < 4; ++k)
    for (int n = 0; n < 16; ++n) {
      cells[16 * (2 * k) + n] = static_cast<uint8_t>((bytes::Rotl(tables[k][n], 21) >> (8 * k)) & 15);
      cells[16 * (2 * k + 1) + n] = static_cast<uint8_t>((bytes::Rotl(tables[k][16 * n], 21) >> (8 * k + 4)) & 15);
    }
  for (int k = 0; k < 4; ++k)
    for (uint32_t x = 0; x < 256; ++x) {
      const uint32_t v = (uint32_t(cells[16 * (2 * k + 1) + (x >> 4)]) << 4 | cells[16 * (2 * k) + (x & 15)]) << (8 * k);
      if (tables[k][x] != bytes::Rotl(v, 11)) return false;
    }
  SetRows(cells);
  return true;
}

int32_t CGOST2814789::SetSBox(uint32_t id, const void* data, uint32_t length, uint32_t form) {
  if (id != 0) return kParamOutOfRange;
  if (data == nullptr) return kNullPointer;
  if (length == 0) return kBadValue;
  if (form > kSBoxPackedLow) return kUnsupportedForm;
  const uint32_t expected = form == kSBoxCells ? 128 : form == kSBoxExpanded ? kExpandedSBoxSize : 64;
  if (length != expected) return kBadLength;
  const uint8_t* in = static_cast<const uint8_t*>(data);
  if (form == kSBoxCells) return ExpandSBox(in);
  if (form == kSBoxExpanded) {
    std::memcpy(tables, in, kExpandedSBoxSize);
    nibbleRows_ = RowsFromTables();
    return kOk;
  }
  uint8_t cells[128] = {};
  for (uint32_t b = 0; b < 64; ++b) {
    const uint8_t hi = in[b] >> 4, lo = in[b] & 15;
    if (form == kSBoxPackedHigh) {
      cells[2 * b] = hi;
      cells[2 * b + 1] = lo;
    } else if (form == kSBoxPackedLow) {
      cells[2 * b] = lo;
      cells[2 * b + 1] = hi;
    } else {  // row pairs: group p pairs rows 2p (low nibble) and 2p+1 (high)
      const uint32_t p = b / 16, c = b % 16;
      cells[16 * (2 * p) + c] = lo;
      cells[16 * (2 * p + 1) + c] = hi;
    }
  }
  return ExpandSBox(cells);
}

int32_t CGOST2814789::GetSBox(uint32_t id, void* buffer, uint32_t* length, uint32_t* form) const {
  if (id != 0) return kParamOutOfRange;
  if (length == nullptr) return kNullPointer;
  if (*length < kExpandedSBoxSize) {
    *length = kExpandedSBoxSize;
    return kBadLength;
  }
  if (buffer == nullptr) return kNullPointer;
  std::memcpy(buffer, tables, kExpandedSBoxSize);
  *length = kExpandedSBoxSize;
  if (form != nullptr) *form = kSBoxExpanded;
  return kOk;
}

void CGOST2814789::LoadKey(const uint8_t k[32]) {
  for (int i = 0; i < 8; ++i) key[i] = LoadLe32(k + 4 * i);
}

// A cycle on r1, r2 with the rows, or with the tables for an S-box that has no rows.
#define VY_GOST_REGISTERS(Kind, Cycle)                 \
  do {                                                 \
    uint32_t a = r1, b = r2;                           \
    if (nibbleRows_) Rows<RowsCycle::Kind>(*this, key, a, b); \
    else Cycle(TableStep{tables}, key, a, b);          \
    r1 = a;                                            \
    r2 = b;                                            \
  } while (0)

void CGOST2814789::EncryptBlock() { VY_GOST_REGISTERS(kEncrypt, Encipher); }

void CGOST2814789::DecryptBlock() { VY_GOST_REGISTERS(kDecrypt, Decipher); }

void CGOST2814789::MacBlock() { VY_GOST_REGISTERS(kMac, MacCycle); }

bool CGOST2814789::InNibbleForm() const {
  return nibbleRows_ && (blockChain_ == BlockChain::kPermutes || blockChain_ == BlockChain::kNibbles);
}

void CGOST2814789::MacBlocks(const uint8_t* blocks, size_t count) {
  if (InNibbleForm()) {
    const TGost28147Registers r = blockChain_ == BlockChain::kPermutes
                                      ? Gost28147PermuteMacBlocks(permuteTable, key, {r1, r2}, blocks, count)
                                      : Gost28147NibbleMacBlocks(permuteTable, key, {r1, r2}, blocks, count);
    r1 = r.a;
    r2 = r.b;
    return;
  }
  for (size_t i = 0; i < count; ++i, blocks += 8) {
    r1 ^= LoadLe32(blocks);
    r2 ^= LoadLe32(blocks + 4);
    MacBlock();
  }
}

void CGOST2814789::EncryptChained(Gost28147ChainedMode mode, uint8_t chain[8], const uint8_t* in, uint8_t* out,
                                  size_t count) {
  if (blockChain_ == BlockChain::kPermutes)
    Gost28147PermuteChainedEncrypt(mode, permuteTable, key, chain, in, out, count);
  else
    Gost28147NibbleChainedEncrypt(mode, permuteTable, key, chain, in, out, count);
}

bool CGOST2814789::EncryptCbcInNibbleForm(uint8_t chain[8], const uint8_t* in, uint8_t* out, size_t count) {
  if (!InNibbleForm()) return false;
  EncryptChained(Gost28147ChainedMode::kCbc, chain, in, out, count);
  return true;
}

bool CGOST2814789::EncryptCfbInNibbleForm(uint8_t chain[8], const uint8_t* in, uint8_t* out, size_t count) {
  if (!InNibbleForm()) return false;
  EncryptChained(Gost28147ChainedMode::kCfb, chain, in, out, count);
  return true;
}

void CGOST2814789::MacBlockTable() {
  uint32_t a = r1, b = r2;
  MacCycle(TableStep{tables}, key, a, b);
  r1 = a;
  r2 = b;
}

#undef VY_GOST_REGISTERS

namespace {

// One block from bytes through a cycle run in registers; the working
// registers are left as the block operations leave them.
template <bool Encrypt, bool Tables>
[[gnu::always_inline]] inline void CycleBytes(CGOST2814789& c, const uint8_t in[8], uint8_t out[8]) {
  uint32_t a = LoadLe32(in), b = LoadLe32(in + 4);
  if (Tables && Encrypt) Encipher(TableStep{c.tables}, c.key, a, b);
  else if (Tables) Decipher(TableStep{c.tables}, c.key, a, b);
  else if (Encrypt) Rows<RowsCycle::kEncrypt>(c, c.key, a, b);
  else Rows<RowsCycle::kDecrypt>(c, c.key, a, b);
  StoreLe32(out, b);
  StoreLe32(out + 4, a);
  c.r1 = a;
  c.r2 = b;
}

}  // namespace

void CGOST2814789::EncryptBytes(const uint8_t in[8], uint8_t out[8]) {
  if (nibbleRows_) CycleBytes<true, false>(*this, in, out);
  else CycleBytes<true, true>(*this, in, out);
}

void CGOST2814789::DecryptBytes(const uint8_t in[8], uint8_t out[8]) {
  if (nibbleRows_) CycleBytes<false, false>(*this, in, out);
  else CycleBytes<false, true>(*this, in, out);
}

void CGOST2814789::EncryptBytesTable(const uint8_t in[8], uint8_t out[8]) { CycleBytes<true, true>(*this, in, out); }

void CGOST2814789::DecryptBytesTable(const uint8_t in[8], uint8_t out[8]) { CycleBytes<false, true>(*this, in, out); }

void CGOST2814789::EncryptEcb(const uint8_t* in, uint8_t* out, size_t count) {
  if (nibbleRows_ && count > 1 && Gost28147LanesInUse()) {
    Gost28147LanesEcb(*this, true, in, out, count);
    return;
  }
  const uint32_t n1 = r1, n2 = r2;
  for (size_t i = 0; i < count; ++i) EncryptBytes(in + 8 * i, out + 8 * i);
  r1 = n1;
  r2 = n2;
}

void CGOST2814789::DecryptEcb(const uint8_t* in, uint8_t* out, size_t count) {
  if (nibbleRows_ && count > 1 && Gost28147LanesInUse()) {
    Gost28147LanesEcb(*this, false, in, out, count);
    return;
  }
  const uint32_t n1 = r1, n2 = r2;
  for (size_t i = 0; i < count; ++i) DecryptBytes(in + 8 * i, out + 8 * i);
  r1 = n1;
  r2 = n2;
}

void CGOST2814789::EncryptLanes(const uint32_t keys[8][8], uint32_t a[8], uint32_t b[8], uint32_t lanes) const {
  if (nibbleRows_ && lanes > 1 && Gost28147LanesInUse()) {
    // All eight lanes run; those past the count are left as they were.
    uint32_t x[8], y[8];
    std::memcpy(x, a, sizeof x);
    std::memcpy(y, b, sizeof y);
    Gost28147LanesEncrypt8(*this, keys, x, y);
    std::memcpy(a, x, 4 * lanes);
    std::memcpy(b, y, 4 * lanes);
    SecureWipe(x, sizeof x);
    SecureWipe(y, sizeof y);
    return;
  }
  for (uint32_t i = 0; i < lanes; ++i) {
    uint32_t k[8];
    for (int j = 0; j < 8; ++j) k[j] = keys[j][i];
    if (nibbleRows_) Rows<RowsCycle::kEncrypt>(*this, k, a[i], b[i]);
    else Encipher(TableStep{tables}, k, a[i], b[i]);
    SecureWipe(k, sizeof(k));
  }
}

}  // namespace cryptolib
