// The folder sym/strumok: the DSTU 8845 (Strumok) stream cipher: the core (this
// header), its non-linear step and its AVX2 and AVX-512 paths. Relies on sym,
// sym/kalyna and common.
//
// DSTU 8845:2019 (Strumok) keystream generator for 256- and 512-bit keys.
//
// State: a shift register S0..S15 of 64-bit words over GF(2^64) and the two
// registers r1, r2 of the finite-state machine. One clocking:
//   w = a(S0) ^ ainv(S11) ^ S13 (^ ((S15 + r1) ^ r2) while initialising),
//   r2' = T(r1), r1' = r2 + S13, the register shifts and S15 = w;
// a normal clocking outputs (S15 + r1) ^ r2 ^ S0 from the new values.
// a and ainv multiply by alpha and alpha^-1; T is the transform of the
// DSTU 7624 round tables (or of the object's own S-boxes and matrix). Both
// run without a table read at an address taken from the state (where the
// processor has AVX-512 VBMI and GFNI, T as byte permutes over S-boxes held
// in registers for a whole run of clockings and GF2P8 affine maps or byte
// products, and the alpha products in the general registers; else AVX-512
// or AVX2 byte shuffles, else masked reads of whole S-boxes);
// UseTables(true) turns the object to the table lookups they replace, kept
// as their twin for comparisons and the benchmarks.
// Keystream comes 16 words (128 bytes) at a time, word t at bytes 8t..8t+7,
// least significant byte first.
#pragma once

#include <cstdint>

#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/sym/kalyna/kalyna_tables.h"
#include "cryptolib/sym/strumok/strumok_gfni.h"
#include "cryptolib/sym/strumok/strumok_nonlinear.h"

namespace cryptolib {

template <uint32_t BlockBits, uint32_t KeyBits>
class TDSTU88452019 : public TMemAligner<16> {
  static_assert(BlockBits == 1024 && (KeyBits == 256 || KeyBits == 512));

 public:
  static constexpr uint32_t kBlockSize = BlockBits / 8;
  static constexpr uint32_t kKeyWords = KeyBits / 64;
  static constexpr uint32_t kIVSize = 32;
  static constexpr uint32_t kSBoxesSize = 1024;
  static constexpr uint32_t kMatrixSize = 64;

  TDSTU88452019();
  ~TDSTU88452019();
  TDSTU88452019(const TDSTU88452019&) = delete;
  TDSTU88452019& operator=(const TDSTU88452019&) = delete;

  // -6 for any other key length, and then nothing changes. Rebuilds the
  // round tables when the S-boxes or the matrix were replaced since.
  int32_t SetKey(const uint8_t* key, uint32_t bits);
  // Loads S from the key and a 32-byte IV (r1 = r2 = 0) and initialises; a
  // null IV runs the initialisation again on the current state.
  void SetIV(const uint8_t* iv);
  void Initialize();     // 32 initialisation clockings
  void GenerateBlock();  // the next 16 keystream words into Z
  // out = in ^ keystream over count 128-byte blocks; out may equal in.
  void Crypt(uint8_t* out, const uint8_t* in, uint32_t count);
  // One block in place: XOR with the next keystream block.
  void CryptBlock(uint8_t* block) { Crypt(block, block, 1); }

  // Parameters: the four S-boxes one after the other, and the 8 x 8 matrix
  // row after row. They take effect at the next SetKey.
  void ReplaceSBoxes(const uint8_t sboxes[kSBoxesSize]);
  void ReplaceMatrix(const uint8_t matrix[kMatrixSize]);

  // The table lookups (true) or the code without secret addresses (false,
  // the default).
  void UseTables(bool on) { useTables_ = on; }
  // With false, T runs the byte shuffles even where the GFNI form could
  // (their twin, for comparisons and the benchmarks); true where the
  // processor has it is the default.
  void UseGfni(bool on) { gfni_ = on && StrumokGfniInUse(); }

 private:
  uint64_t T(uint64_t x) const;
  void TPair(uint64_t x0, uint64_t x1, uint64_t& y0, uint64_t& y1) const;
  void FeedbackPair(uint32_t t, uint64_t& f0, uint64_t& f1) const;
  template <bool Initialising>
  void ClockPair(uint32_t t, uint64_t* z);
  template <bool Initialising, class Pair, class Feedback>
  void ClockPairWith(uint32_t t, uint64_t* z, const Pair& transformPair, const Feedback& feedbackPair);
  // Pairs of clockings 0, 2, .. 2 * (pairs - 1) on the GFNI form with its
  // S-boxes and matrices held in registers throughout.
  template <bool Initialising>
  VY_STRUMOK_GFNI_RUN void ClockPairsGfni(uint32_t pairs, uint64_t* z);
  bool GfniApplies() const { return !useTables_ && gfni_; }

  alignas(16) uint8_t sboxes_[kSBoxesSize];
  alignas(16) uint8_t matrix_[kMatrixSize];
  alignas(16) TRoundTables ownTables_;
  const TRoundTables* tables_ = &kKalynaRoundTables;
  StrumokCtTables ct_;
  KalynaGfniParams gfniParams_;
  uint64_t S_[16] = {};
  uint64_t Z_[16] = {};
  uint64_t key_[kKeyWords] = {};
  uint64_t r1_ = 0, r2_ = 0;
  bool tablesReady_ = true;
  bool useTables_ = false;
  const bool vector_ = StrumokVectorInUse();
  const bool wideVector_ = StrumokWideVectorInUse();
  bool gfni_ = StrumokGfniInUse();
};

extern template class TDSTU88452019<1024, 256>;
extern template class TDSTU88452019<1024, 512>;

}  // namespace cryptolib
