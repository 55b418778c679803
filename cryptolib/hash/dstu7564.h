// DSTU 7564:2014 (Kupyna) hash core. The S-boxes and the MDS matrix are
// parameters that start at the standard's values; while they are unchanged the
// built-in round tables serve, after a change the object builds its own at the
// next Init.
//
// Where the processor has AVX-512 VBMI and GFNI the two permutations run on
// the state held in registers (dstu7564_gfni.h), with any S-boxes and
// matrix; elsewhere, with the standard's S-boxes and matrix and where the
// processor has AVX2, side by side on the row registers of kalyna_lanes.h.
// Both take no address or branch from the message. Otherwise the round
// tables serve.
#pragma once

#include <cstdint>

#include "cryptolib/common/hashing_cache.h"
#include "cryptolib/hash/dstu7564_gfni.h"
#include "cryptolib/sym/kalyna/kalyna_lanes.h"
#include "cryptolib/sym/kalyna/kalyna_tables.h"

namespace cryptolib {

template <uint32_t HashBits, uint32_t StateBits, uint32_t Columns, uint32_t Rounds>
class TDSTU75642014 : public THashingCache<StateBits / 8> {
 public:
  static constexpr uint32_t kBlockBytes = StateBits / 8;
  static constexpr uint32_t kHashSize = HashBits / 8;
  static constexpr uint32_t kStateSize = StateBits / 8;
  static constexpr uint32_t kParamCount = 2;
  enum : uint32_t { kParamSBoxes = 0, kParamMds = 1 };

  TDSTU75642014();
  TDSTU75642014(const TDSTU75642014&) = default;
  TDSTU75642014& operator=(const TDSTU75642014&) = default;
  ~TDSTU75642014() override;

  void ProcessBlocks(const uint8_t* data, uint32_t count) override;

  // The arguments are not used; builds the own tables when a parameter changed.
  int32_t Init(const void* = nullptr, uint32_t = 0);
  // Appends the `bitCount` most significant bits of `lastBits`, pads, finishes.
  int32_t Final(uint8_t lastBits, uint32_t bitCount);
  // The last `length` bytes of the state (at most the hash size).
  void ReadHashValue(uint8_t* out, uint32_t length) const;

  // 0: the four S-boxes (1024 bytes); 1: the matrix, row-major (64 bytes).
  // Takes effect at the next Init.
  int32_t SetParam(uint32_t index, const void* data, uint32_t length, uint32_t form = 0);

  // The round tables instead of the GFNI form and the row registers (false),
  // for comparison; true returns to those where they can serve.
  void UseVectorPath(bool on) { vector_ = on && KalynaLanesAvailable(); }
  // With false, the row registers serve the standard's parameters even where
  // the GFNI form could (and the tables any other), for comparison.
  void UseGfni(bool on) { gfni_ = on && KupynaGfniAvailable(); }
  // Which runs the permutations: the GFNI form, the row registers, or
  // (neither) the tables.
  bool UsesGfniPath() const { return vector_ && gfni_; }
  bool UsesVectorPath() const { return vector_ && !gfni_ && !useOwnTables_; }

 private:
  const TRoundTables& Tables() const { return useOwnTables_ ? ownTables_ : kKalynaRoundTables; }
  const KalynaGfniParams& GfniParams() const { return useOwnTables_ ? ownGfni_ : StandardGfniParams(); }
  static const KalynaGfniParams& StandardGfniParams();
  void Compress(const uint8_t* block);
  void PermuteXor(uint64_t* x) const;
  void PermuteAdd(uint64_t* x) const;
  void Round(const uint64_t* in, uint64_t* out) const;
  void ResetState();

  uint64_t state_[Columns] = {};   // column j = bytes 8j..8j+7, row 0 least significant
  uint64_t blocks_[2] = {};        // block counter, low word first
  uint8_t mds_[64];
  uint8_t sboxes_[1024];
  bool tablesReady_ = true;
  bool useOwnTables_ = false;
  bool vector_ = KalynaLanesAvailable();
  bool gfni_ = KupynaGfniAvailable();
  alignas(16) TRoundTables ownTables_;
  KalynaGfniParams ownGfni_;
};

using CDSTU7564_256 = TDSTU75642014<256, 512, 8, 10>;
using CDSTU7564_384 = TDSTU75642014<384, 1024, 16, 14>;
using CDSTU7564_512 = TDSTU75642014<512, 1024, 16, 14>;

extern template class TDSTU75642014<256, 512, 8, 10>;
extern template class TDSTU75642014<384, 1024, 16, 14>;
extern template class TDSTU75642014<512, 1024, 16, 14>;

}  // namespace cryptolib
