// The hash H of EdDSA and its domain prefix: SHA-512 for Ed25519, SHAKE256
// (read to any length up to one rate block) for Ed448. One object is reused
// for every hash of a signer or verifier; its state is wiped on every start
// and on destruction.
#pragma once

#include <cstdint>

#include "cryptolib/hash/sha2.h"

namespace cryptolib {

class TEdDSAHash {
 public:
  // bits: 255 (SHA-512) or 448 (SHAKE256).
  explicit TEdDSAHash(int bits) : shake_(bits == 448) { Init(); }
  ~TEdDSAHash();
  TEdDSAHash(const TEdDSAHash&) = delete;
  TEdDSAHash& operator=(const TEdDSAHash&) = delete;

  void Init();
  void Update(const void* data, uint32_t length);
  // Writes length bytes of the value (at most 64 for SHA-512, 136 for
  // SHAKE256); 0, or the hash core's failing status.
  int32_t Final(uint8_t* out, uint32_t length);

  // Starts a hash with dom2 / dom4 (prefix, the prehash flag, the context
  // length and the context), or with nothing when withDomain is false.
  void StartWithDomain(bool withDomain, uint8_t prehash, const uint8_t* context, uint32_t contextLength);

 private:
  static constexpr uint32_t kRate = 136;
  void AbsorbShake(const uint8_t* data, uint32_t length);

  bool shake_;
  CSHA512 sha512_;
  uint64_t lanes_[25] = {};
  uint32_t fill_ = 0;
};

}  // namespace cryptolib
