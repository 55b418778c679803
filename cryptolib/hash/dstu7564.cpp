/*
 * Each block is XORed into a copy of the state for one permutation and goes alone through a
 * second, and both results are XORed back into the state. Full blocks pass through ProcessBlocks,
 * which counts them; Final pads the cached rest, appends the length and permutes the state once
 * more, and ReadHashValue takes its tail. New parameters wait for Init, which also has to precede
 * each further message, because Final leaves the finished state in place.
 */
#include "cryptolib/hash/dstu7564.h"

#include <cstring>

#include "cryptolib/common/byte_order.h"
#include "cryptolib/common/status.h"

namespace cryptolib {

#define VY_KUPYNA_TEMPLATE template <uint32_t HashBits, uint32_t StateBits, uint32_t Columns, uint32_t Rounds>
#define VY_KUPYNA TDSTU75642014<HashBits, StateBits, Columns, Rounds>

VY_KUPYNA_TEMPLATE
VY_KUPYNA::TDSTU75642014() {
  std::memcpy(mds_, kKalynaMds, sizeof(mds_));
  std::memcpy(sboxes_, kKalynaSBoxes, sizeof(sboxes_));
  ResetState();
}

VY_KUPYNA_TEMPLATE
const KalynaGfniParams& VY_KUPYNA::StandardGfniParams() {
  static const KalynaGfniParams params = [] {
    KalynaGfniParams p;
    BuildKalynaGfniParams(&kKalynaSBoxes[0][0], kKalynaMds, p);
    return p;
  }();
  return params;
}

VY_KUPYNA_TEMPLATE
VY_KUPYNA::~TDSTU75642014() {
  SecureWipe(state_, sizeof(state_));
  SecureWipe(blocks_, sizeof(blocks_));
}

VY_KUPYNA_TEMPLATE
void VY_KUPYNA::ResetState() {
  std::memset(state_, 0, sizeof(state_));
  state_[0] = kBlockBytes;  // first byte: the state size in bytes
  blocks_[0] = blocks_[1] = 0;
  this->fill_ = 0;
}

VY_KUPYNA_TEMPLATE
int32_t VY_KUPYNA::Init(const void*, uint32_t) {
  ResetState();
  // Building here rather than in SetParam lets two parameter changes share one build and leaves
  // the tables of a message in progress alone. Init does not clear useOwnTables_, so putting the
  // standard's values back still uses the object's own tables.
  if (!tablesReady_) {
    BuildRoundTables(mds_, sboxes_, ownTables_);
    BuildKalynaGfniParams(sboxes_, mds_, ownGfni_);
    useOwnTables_ = true;
    tablesReady_ = true;
  }
  return kOk;
}

VY_KUPYNA_TEMPLATE
int32_t VY_KUPYNA::SetParam(uint32_t index, const void* data, uint32_t length, uint32_t) {
  if (data == nullptr || length == 0) return kBadValue;
  if (index == kParamSBoxes) {
    if (length != sizeof(sboxes_)) return kBadLength;
    std::memcpy(sboxes_, data, sizeof(sboxes_));
  } else if (index == kParamMds) {
    if (length != sizeof(mds_)) return kBadLength;
    std::memcpy(mds_, data, sizeof(mds_));
  } else {
    return kParamOutOfRange;
  }
  tablesReady_ = false;
  return kOk;
}

// SubBytes, ShiftBytes and MixColumns through the round tables.
VY_KUPYNA_TEMPLATE
void VY_KUPYNA::Round(const uint64_t* in, uint64_t* out) const {
  const TRoundTables& t = Tables();
  constexpr uint32_t kShift7 = Columns == 8 ? 7 : 11;
  for (uint32_t j = 0; j < Columns; ++j) {
    uint64_t column = 0;
#pragma GCC unroll 7
    // Row r comes from the column r places back; adding Columns first keeps the unsigned index
    // from wrapping. With 8 columns, j = 0 and r = 3 read column 5. out must not overlap in, since
    // later columns still read it.
    for (uint32_t r = 0; r < 7; ++r) column ^= t[r][uint8_t(in[(j + Columns - r) % Columns] >> (8 * r))];
    column ^= t[7][uint8_t(in[(j + Columns - kShift7) % Columns] >> 56)];
    out[j] = column;
  }
}

VY_KUPYNA_TEMPLATE
void VY_KUPYNA::PermuteXor(uint64_t* x) const {
  uint64_t y[Columns];
  for (uint32_t v = 0; v < Rounds; ++v) {
    for (uint32_t j = 0; j < Columns; ++j) x[j] ^= uint64_t(((j << 4) ^ v) & 0xFF);
    Round(x, y);
    std::memcpy(x, y, sizeof(y));
  }
}

VY_KUPYNA_TEMPLATE
void VY_KUPYNA::PermuteAdd(uint64_t* x) const {
  uint64_t y[Columns];
  for (uint32_t v = 0; v < Rounds; ++v) {
    // The addition is modulo 2^64 per column, so carries cross rows but not columns. With 8
    // columns, j = 0 and v = 1 the top byte is 0x70 ^ 1, giving 0x71F0F0F0F0F0F0F3.
    for (uint32_t j = 0; j < Columns; ++j)
      x[j] += 0x00F0F0F0F0F0F0F3ULL ^ (uint64_t((((Columns - 1 - j) << 4) ^ v) & 0xFF) << 56);
    Round(x, y);
    std::memcpy(x, y, sizeof(y));
  }
}

VY_KUPYNA_TEMPLATE
void VY_KUPYNA::Compress(const uint8_t* block) {
  uint64_t a[Columns], b[Columns];
  for (uint32_t j = 0; j < Columns; ++j) {
    b[j] = bytes::LoadLe64(block + 8 * j);
    a[j] = state_[j] ^ b[j];
  }
  if (UsesGfniPath()) {
    KupynaPermuteGfni<Columns, Rounds>(GfniParams(), a, b);
  } else if (UsesVectorPath()) {
    KupynaPermuteLanes<Columns, Rounds>(a, b);
  } else {
    PermuteXor(a);
    PermuteAdd(b);
  }
  for (uint32_t j = 0; j < Columns; ++j) state_[j] ^= a[j] ^ b[j];
}

VY_KUPYNA_TEMPLATE
void VY_KUPYNA::ProcessBlocks(const uint8_t* data, uint32_t count) {
  blocks_[0] += count;
  // A sum below count means the low word wrapped: 2^64 - 1 plus 2 leaves 1.
  if (blocks_[0] < count) ++blocks_[1];
  for (uint32_t i = 0; i < count; ++i) Compress(data + kBlockBytes * i);
}

VY_KUPYNA_TEMPLATE
int32_t VY_KUPYNA::Final(uint8_t lastBits, uint32_t bitCount) {
  if (bitCount > 7) return kBadLength;
  constexpr uint32_t B = kBlockBytes;
  uint8_t* cache = this->cache_;
  uint32_t f = this->fill_;
  // For bitCount 3 the mask is 0xE0 and the padding bit 0x10, so 0xB5 becomes 0xB0.
  const uint8_t mask = uint8_t(0xFF00 >> bitCount);
  cache[f] = uint8_t((lastBits & mask) | (0x80 >> bitCount));
  // Length in bits, 128-bit arithmetic: counter * 8B + 8f + n.
  const unsigned __int128 counter = (unsigned __int128)blocks_[1] << 64 | blocks_[0];
  const unsigned __int128 bitLength = counter * (8 * B) + 8 * f + bitCount;
  ++f;
  std::memset(cache + f, 0, B - f);
  // The length takes the last 12 bytes. In a 64-byte block, 52 or more cached bytes leave too
  // little room after the padding byte, so the length moves to a further block. These Compress
  // calls bypass ProcessBlocks, so padding is not counted.
  if (f + 12 > B) {
    Compress(cache);
    std::memset(cache, 0, B - 12);
  }
  for (uint32_t i = 0; i < 12; ++i) cache[B - 12 + i] = uint8_t(bitLength >> (8 * i));
  Compress(cache);
  this->fill_ = 0;
  // Output transformation: h = T_xor(h) ^ h.
  uint64_t t[Columns];
  std::memcpy(t, state_, sizeof(t));
  if (UsesGfniPath()) KupynaPermuteGfni<Columns, Rounds>(GfniParams(), t, nullptr);
  else if (UsesVectorPath()) KupynaPermuteLanes<Columns, Rounds>(t, nullptr);
  else PermuteXor(t);
  for (uint32_t j = 0; j < Columns; ++j) state_[j] ^= t[j];
  return kOk;
}

VY_KUPYNA_TEMPLATE
void VY_KUPYNA::ReadHashValue(uint8_t* out, uint32_t length) const {
  uint8_t state[kStateSize];
  for (uint32_t j = 0; j < Columns; ++j) bytes::StoreLe64(state + 8 * j, state_[j]);
  // The 384-bit hash, for example, is bytes 80 to 127 of the 128-byte state.
  const uint32_t n = length < kHashSize ? length : kHashSize;
  std::memcpy(out, state + kStateSize - n, n);
}

#undef VY_KUPYNA
#undef VY_KUPYNA_TEMPLATE

template class TDSTU75642014<256, 512, 8, 10>;
template class TDSTU75642014<384, 1024, 16, 14>;
template class TDSTU75642014<512, 1024, 16, 14>;

}  // namespace cryptolib
