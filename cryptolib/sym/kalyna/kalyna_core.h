// The folder sym/kalyna: the DSTU 7624 (Kalyna) block cipher (this header) with
// its own modes, MAC, XTS and key wraps, and its lane-parallel path. Relies on
// sym/modes, f2m and common.
//
// DSTU 7624:2014 (Kalyna) block cipher core in its five block/key sizes.
//
// A block of nb 64-bit columns is read little-endian (byte 8c + r is row r
// of column c). One table round is substitution, row shift and column mixing
// through the shared round tables. Round keys start in the encryption form;
// PrepareDecryptionKeys turns keys 1..R-1 into the form the decryption XORs
// in, and must run exactly once per SetKey.
//
// Where the processor has AVX2 the schedule and the blocks run on the row
// registers of kalyna_lanes.h, with no address or branch taken from the key
// or the data, and runs of blocks on the AVX-512 rows of kalyna_wide_lanes.h
// where it has AVX-512 BW; a lone block, a lone round of the schedule and the
// decryption form of the keys run in one AVX-512 register where it also has
// VBMI and GFNI (kalyna_gfni_block.h). Elsewhere, and when UseVectorPath(false)
// asks for them, the round tables serve.
#pragma once

#include <cstdint>

#include "cryptolib/common/status.h"
#include "cryptolib/sym/kalyna/kalyna_gfni_block.h"
#include "cryptolib/sym/kalyna/kalyna_lanes.h"
#include "cryptolib/sym/kalyna/kalyna_wide_lanes.h"

namespace cryptolib {

template <uint32_t BlockBits, uint32_t KeyBits, uint32_t Rounds>
class TDSTU76242014 {
 public:
  static constexpr uint32_t kNb = BlockBits / 64;
  static constexpr uint32_t kNk = KeyBits / 64;
  static constexpr uint32_t kRounds = Rounds;
  static constexpr uint32_t kBlockSize = BlockBits / 8;
  static constexpr uint32_t kKeyBytes = KeyBits / 8;
  static constexpr uint32_t kMinKeyBits = KeyBits, kMaxKeyBits = KeyBits, kKeyStepBits = 0;

  TDSTU76242014() = default;
  ~TDSTU76242014();
  TDSTU76242014(const TDSTU76242014&) = delete;
  TDSTU76242014& operator=(const TDSTU76242014&) = delete;

  // -6 for any other key length, and then nothing changes.
  int32_t SetKey(const uint8_t* key, uint32_t keyBits, uint32_t direction);
  void PrepareDecryptionKeys();

  void EncryptBlock();  // Block in place
  void DecryptBlock();  // Block in place; needs the decryption-form keys
  // ECB encryption of whole blocks; out may equal in.
  void EncryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count);
  void DecryptBlocks(uint8_t* out, const uint8_t* in, uint32_t count);

  uint8_t Direction() const { return direction_; }

  // The table rounds instead of the row registers (false), for comparison;
  // true returns to the row registers where the processor has them, and
  // wide = false keeps everything on AVX2 (the AVX2 rows for runs of blocks,
  // the AVX2 one-block registers for lone blocks).
  void UseVectorPath(bool on, bool wide = true) {
    vector_ = on && KalynaLanesAvailable();
    wide_ = vector_ && wide && KalynaWideLanesAvailable();
    gfni_ = vector_ && wide && KalynaGfniBlockAvailable();
  }
  bool UsesVectorPath() const { return vector_; }
  bool UsesWideVectorPath() const { return wide_; }
  bool UsesGfniBlockPath() const { return gfni_; }

 protected:
  alignas(16) uint64_t Block[kNb];
  alignas(16) uint64_t RoundKeys[Rounds + 1][kNb];

 private:
  using State = uint64_t[kNb];
  // One block in s; t is scratch of the same size.
  void EncryptState(State s, State t) const;
  void DecryptState(State s, State t) const;
  static void TableRound(const State in, State out);
  static void InverseTableRound(const State in, State out);
  static void InverseMix(State s);
  static void InverseMixKey(State k);
  // One forward round on each of `count` states, in place.
  void RoundsOn(uint64_t (*states)[kNb], uint32_t count) const;
  void ComputeIntermediateKey(const uint64_t* key, State kt) const;
  void ExpandEvenRoundKeys(const uint64_t* key, const State kt);
  void ExpandOddRoundKeys();

  uint8_t direction_ = 1;
  bool vector_ = KalynaLanesAvailable();
  bool wide_ = KalynaWideLanesAvailable();
  bool gfni_ = KalynaLanesAvailable() && KalynaGfniBlockAvailable();
};

extern template class TDSTU76242014<128, 128, 10>;
extern template class TDSTU76242014<128, 256, 14>;
extern template class TDSTU76242014<256, 256, 14>;
extern template class TDSTU76242014<256, 512, 18>;
extern template class TDSTU76242014<512, 512, 18>;

}  // namespace cryptolib
