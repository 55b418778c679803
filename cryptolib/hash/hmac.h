// HMAC (FIPS 198-1 / RFC 2104) over any hash core: the core itself plus the
// two key pads. The value is read from the core after Final.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"

namespace cryptolib {

template <class Core>
class THMAC : public Core {
 public:
  static constexpr uint32_t kPadSize = Core::kBlockSize;
  static constexpr uint32_t kMacSize = Core::kHashSize;

  THMAC() = default;
  THMAC(const THMAC&) = default;
  THMAC& operator=(const THMAC&) = default;
  ~THMAC() override {
    SecureWipe(innerPad_, sizeof(innerPad_));
    SecureWipe(outerPad_, sizeof(outerPad_));
  }

  // Key length in bits: non-zero and whole bytes. A key longer than a block is
  // replaced by its hash.
  int32_t SetKey(const void* key, uint32_t bits) {
    if (bits == 0 || bits % 8 != 0) return kBadLength;
    const uint32_t length = bits / 8;
    const uint8_t* k = static_cast<const uint8_t*>(key);
    uint8_t digest[kMacSize];
    if (length > kPadSize) {
      Core::Init(nullptr, 0);
      Core::Update(key, length);
      Core::Final(0, 0);
      Core::ReadHashValue(digest, kMacSize);
      k = digest;
    }
    const uint32_t used = length > kPadSize ? kMacSize : length;
    for (uint32_t i = 0; i < kPadSize; ++i) {
      const uint8_t byte = i < used ? k[i] : 0;
      innerPad_[i] = byte ^ 0x36;
      outerPad_[i] = byte ^ 0x5C;
    }
    SecureWipe(digest, sizeof(digest));
    return kOk;
  }

  // Starts a MAC: the core's start (GOST 34.311 takes an optional start
  // vector) followed by the inner pad.
  int32_t Init(const void* startVector = nullptr, uint32_t length = 0) {
    const int32_t status = Core::Init(startVector, length);
    if (status != kOk) return status;
    Core::Update(innerPad_, kPadSize);
    return kOk;
  }

  int32_t Final() {
    const int32_t status = Core::Final(0, 0);
    if (status != kOk) return status;
    uint8_t inner[kMacSize];
    Core::ReadHashValue(inner, kMacSize);
    Core::Init(nullptr, 0);  // the outer hash always starts from the standard start
    Core::Update(outerPad_, kPadSize);
    Core::Update(inner, kMacSize);
    SecureWipe(inner, sizeof(inner));
    return Core::Final(0, 0);
  }

 private:
  uint8_t innerPad_[kPadSize] = {};
  uint8_t outerPad_[kPadSize] = {};
};

}  // namespace cryptolib
