// Poly1305 (RFC 8439 section 2.5) over the prime field GF(2^130 - 5): each
// 16-byte block, read little-endian with 2^128 added, joins the accumulator
// h = (h + m) r; the tag is (h + s) mod 2^128. Whole blocks run straight from
// the caller's data; the block cache keeps a partial one. The arithmetic is
// Poly1305Accumulator's, on 64-bit limbs, and for runs of sixteen blocks or
// more eight blocks (AVX-512) or four (AVX2) at a time in vector registers
// where the processor has them (poly1305_ifma.h with AVX-512 IFMA, else
// poly1305_avx512.h, poly1305_avx2.h). The AVX2 steps keep their four lanes
// from one run to the next and sum them up once, when one-block steps or
// the tag come next.
#pragma once

#include <cstdint>

#include "cryptolib/common/hashing_cache.h"
#include "cryptolib/sym/chacha20/poly1305_accumulator.h"
#include "cryptolib/sym/chacha20/poly1305_avx2.h"
#include "cryptolib/sym/chacha20/poly1305_avx512.h"
#include "cryptolib/sym/chacha20/poly1305_ifma.h"

namespace cryptolib {

class CPoly1305 : public THashingCache<16> {
 public:
  CPoly1305() = default;
  CPoly1305(const CPoly1305&) = delete;
  CPoly1305& operator=(const CPoly1305&) = delete;
  ~CPoly1305() override;

  // The 32-byte one-time key: r (clamped) and s. Bits other than 256: -25.
  int32_t SetKey(const uint8_t* key, uint32_t bits);
  // Starts a message: empties the cache and clears the accumulator.
  void Init();
  void ProcessBlocks(const uint8_t* data, uint32_t count) override;
  // Pads a partial last block with 01 00 ..., adds s and writes the 16-byte tag.
  void Final(uint8_t tag[16]);

  // The accumulator for a caller that runs the one-block steps itself (the
  // cipher's pass that hashes as it goes), any vector lanes summed into it
  // first. Only between whole blocks: nothing may be in the block cache.
  Poly1305Accumulator& OneBlockSteps() {
    FoldLanes();
    return acc_;
  }

  // Whether runs of blocks take the eight-block vector steps (the default
  // where they run) or the one-block steps only, and which vector steps:
  // AVX-512 (wide, the default where they run) or AVX2, and among the wide
  // ones those on IFMA (radix 2^44, the default where the processor has it)
  // or on the 32-bit multiplies (radix 2^26); tests compare them.
  static bool VectorInUse() { return Poly1305Avx2InUse(); }
  static bool WideVectorInUse() { return Poly1305Avx512InUse(); }
  static bool IfmaInUse() { return Poly1305Avx512InUse() && Poly1305IfmaInUse(); }
  void UseVector(bool on, bool wide = true, bool ifma = true);

 private:
  // The powers of r of the path in use, made at the first run of a key long
  // enough for the vector steps, so that short messages do not pay for them.
  void MakePowers();
  // The AVX2 steps' lanes, where a run left them, summed into acc_.
  void FoldLanes();

  Poly1305Accumulator acc_;
  Poly1305Powers powers_ = {};
  Poly1305Powers44 powers44_ = {};
  Poly1305Lanes lanes_ = {};
  bool vector_ = Poly1305Avx2InUse();
  bool wide_ = Poly1305Avx512InUse();
  bool ifma_ = IfmaInUse();
  bool powersMade_ = false;
  bool lanesPending_ = false;
  uint8_t s_[16] = {};
};

}  // namespace cryptolib
