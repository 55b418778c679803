// GOST 28147-89 block core: key words, the S-box expanded into four lookup
// tables, and the two working registers. Users load the registers, run a
// block operation and read the registers back:
//   block bytes 0..3 -> r1, bytes 4..7 -> r2 (little-endian);
//   after EncryptBlock/DecryptBlock the output block is r2 || r1;
//   MacBlock leaves its result in r1 || r2.
#pragma once

#include <cstdint>

#include "cryptolib/common/mem_aligner.h"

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

  // ECB convenience over the register convention; out may equal in.
  void EncryptBytes(const uint8_t in[8], uint8_t out[8]);
  void DecryptBytes(const uint8_t in[8], uint8_t out[8]);

  uint32_t key[8] = {};
  alignas(16) uint32_t tables[4][256];
  uint32_t r1 = 0;
  uint32_t r2 = 0;
};

}  // namespace cryptolib
