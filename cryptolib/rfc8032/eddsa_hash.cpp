/*
 * Runs one incremental hash over either a SHA-512 object or a Keccak sponge held in lanes_, as
 * shake_ selects. A message starts with Init or StartWithDomain, takes its data through Update and
 * ends with Final. In the sponge, fill_ is the next byte position within the rate block.
 */
#include "cryptolib/rfc8032/eddsa_hash.h"

#include <cstring>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"
#include "cryptolib/hash/sha3.h"

namespace cryptolib {

namespace {

constexpr char kDom2[] = "SigEd25519 no Ed25519 collisions";
constexpr char kDom4[] = "SigEd448";

}  // namespace

TEdDSAHash::~TEdDSAHash() { SecureWipe(lanes_, sizeof lanes_); }

void TEdDSAHash::Init() {
  if (shake_) {
    // The sponge starts from all-zero lanes, so the wipe is also the reset.
    SecureWipe(lanes_, sizeof lanes_);
    fill_ = 0;
  } else {
    sha512_.Init();
  }
}

void TEdDSAHash::AbsorbShake(const uint8_t* data, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) {
    // Bytes enter lanes little-endian: at fill_ = 10 the byte goes to lane 1, shifted by 16.
    lanes_[fill_ / 8] ^= static_cast<uint64_t>(data[i]) << (8 * (fill_ % 8));
    // A full block is permuted at once, so fill_ stays below kRate and Final has room for its
    // padding.
    if (++fill_ == kRate) {
      KeccakF1600(lanes_);
      fill_ = 0;
    }
  }
}

void TEdDSAHash::Update(const void* data, uint32_t length) {
  if (length == 0) return;
  if (shake_) {
    AbsorbShake(static_cast<const uint8_t*>(data), length);
  } else {
    sha512_.Update(data, length);
  }
}

int32_t TEdDSAHash::Final(uint8_t* out, uint32_t length) {
  if (!shake_) {
    const int32_t status = sha512_.Final(0, 0);
    if (status != kOk) return status;
    sha512_.ReadHashValue(out, length);
    return kOk;
  }
  // SHAKE's domain bits 1111 and the first pad bit, then the last pad bit.
  lanes_[fill_ / 8] ^= static_cast<uint64_t>(0x1F) << (8 * (fill_ % 8));
  // This is the top byte of lane 16. At fill_ = 135 both pads land in it and combine to 0x9F.
  lanes_[(kRate - 1) / 8] ^= static_cast<uint64_t>(0x80) << (8 * ((kRate - 1) % 8));
  KeccakF1600(lanes_);
  for (uint32_t i = 0; i < length && i < kRate; ++i) out[i] = static_cast<uint8_t>(lanes_[i / 8] >> (8 * (i % 8)));
  Init();
  return kOk;
}

void TEdDSAHash::StartWithDomain(bool withDomain, uint8_t prehash, const uint8_t* context, uint32_t contextLength) {
  Init();
  if (!withDomain) return;
  if (shake_) {
    Update(kDom4, sizeof kDom4 - 1);
  } else {
    Update(kDom2, sizeof kDom2 - 1);
  }
  // The length is hashed as one byte, so contextLength must be at most 255.
  const uint8_t flags[2] = {prehash, static_cast<uint8_t>(contextLength)};
  Update(flags, 2);
  Update(context, contextLength);
}

}  // namespace cryptolib
