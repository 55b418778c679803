// Kalyna's row registers at twice the width: AVX-512 registers hold one row
// (byte r of every 64-bit column) of 64 columns, four 128-bit lanes of 16
// columns each, laid out lane by lane as the AVX2 rows of kalyna_lanes.h lay
// out their two. A batch is 32 Kalyna-128 blocks, 16 of 256 bits or 8 of
// 512 bits. An S-box is four 16-bit word permutes over the S-box held in
// registers (AVX-512 BW's two-table permute, 64 words a table), the even and
// the odd bytes apart, and byte blends chosen by the top two bits of each
// byte; the column mixing is the AVX2 rows' chain of doublings.
//
// Chosen at run time (AVX-512 F and BW, VY_PORTABLE_CRYPTO unset) for runs of
// more than one AVX2 batch; the AVX2 rows remain its twin and take what is
// left over.
#pragma once

#include <cstdint>

namespace cryptolib {

// True when the AVX-512 rows can run here (and the AVX2 rows can too).
bool KalynaWideLanesAvailable();

// How many of `count` blocks of Nb columns the AVX-512 rows take: whole
// batches of 64 columns, and a last part batch unless it fits in one AVX2
// batch of 32 columns, which the AVX2 rows then take.
template <uint32_t Nb>
constexpr uint32_t KalynaWideLanesShare(uint32_t count) {
  constexpr uint32_t perBatch = 64 / Nb;
  const uint32_t rest = count % perBatch;
  return rest * Nb <= 32 ? count - rest : count;
}

// Kalyna encryption and decryption of `count` blocks of Nb columns (2, 4, 8),
// with the keys and in-place rule of KalynaEncryptLanes / KalynaDecryptLanes.
template <uint32_t Nb>
void KalynaEncryptWideLanes(const uint64_t* roundKeys, uint32_t rounds, uint8_t* out, const uint8_t* in,
                            uint32_t count);
template <uint32_t Nb>
void KalynaDecryptWideLanes(const uint64_t* roundKeys, uint32_t rounds, uint8_t* out, const uint8_t* in,
                            uint32_t count);

}  // namespace cryptolib
