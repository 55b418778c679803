// Poly1305 (RFC 8439 section 2.5) over the prime field GF(2^130 - 5): each
// 16-byte block, read little-endian with 2^128 added, joins the accumulator
// h = (h + m) r; the tag is (h + s) mod 2^128. Whole blocks run straight from
// the caller's data; the block cache keeps a partial one.
#pragma once

#include <cstdint>

#include "cryptolib/bignum/reducers/gmersenne_reducer.h"
#include "cryptolib/common/hashing_cache.h"
#include "cryptolib/rings/fp_field.h"

namespace cryptolib {

using Poly1305Field = TFpField<130, TGMersenneReducer<130, 0, 5>>;

class CPoly1305 : public THashingCache<16> {
 public:
  using Element = TBigNum<130>;

  CPoly1305() = default;
  CPoly1305(const CPoly1305&) = delete;
  CPoly1305& operator=(const CPoly1305&) = delete;
  ~CPoly1305() override;

  // The 32-byte one-time key: r (clamped) and s. Bits other than 256: -25.
  int32_t SetKey(const uint8_t* key, uint32_t bits);
  // Starts a message: creates the field on first use (-2 when that fails),
  // empties the cache and clears the accumulator.
  int32_t Init();
  void ProcessBlocks(const uint8_t* data, uint32_t count) override;
  // Pads a partial last block with 01 00 ..., adds s and writes the 16-byte tag.
  void Final(uint8_t tag[16]);

 private:
  // h = (h + m) r for one block m given as a 130-bit number.
  void Absorb(const Element& m);

  uint8_t key_[32] = {};
  Element r_ = {};
  Element s_ = {};
  Element h_ = {};
  Poly1305Field* field_ = nullptr;
};

}  // namespace cryptolib
