// What the generator mechanisms share: owned byte strings for additional
// input and nonce, the reseed and request limits, and fixed-width fields that
// take shorter values.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"

namespace cryptolib {

// A byte string owned by a mechanism, wiped when replaced or destroyed.
class THeldBytes {
 public:
  THeldBytes() = default;
  THeldBytes(const THeldBytes&) = delete;
  THeldBytes& operator=(const THeldBytes&) = delete;
  ~THeldBytes() { Clear(); }

  // Allocates before it releases: a failed allocation (std::bad_alloc) leaves
  // the previous value in force.
  void Assign(const void* data, uint32_t length) {
    std::unique_ptr<uint8_t[]> copy;
    if (length != 0) {
      copy.reset(new uint8_t[length]);
      std::memcpy(copy.get(), data, length);
    }
    Clear();
    bytes_ = std::move(copy);
    length_ = length;
  }
  void Clear() {
    if (bytes_) SecureWipe(bytes_.get(), length_);
    bytes_.reset();
    length_ = 0;
  }

  void CopyTo(uint8_t* out) const {
    if (length_ != 0) std::memcpy(out, bytes_.get(), length_);
  }

  const uint8_t* Data() const { return bytes_.get(); }
  uint32_t Length() const { return length_; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  uint32_t length_ = 0;
};

// Entropy bytes per seeding for a hash of `hashSize` bytes: the hash's
// security strength in bytes.
constexpr uint32_t DrbgEntropyBytes(uint32_t hashSize) {
  return hashSize == 20 ? 16 : hashSize == 28 ? 24 : hashSize == 16 ? 12 : hashSize;
}

// Bytes of a personalisation string that enter the seed material: at most
// half the entropy input; none for a null pointer, whatever its length.
constexpr uint32_t PersonalisationBytes(const void* personalisation, uint32_t length, uint32_t entropyBytes) {
  return personalisation == nullptr ? 0 : length < entropyBytes / 2 ? length : entropyBytes / 2;
}

// Reseed interval and request limit, parameter indexes 5 and 6.
struct TDrbgLimits {
  static constexpr uint64_t kMaxInterval = uint64_t(1) << 48;
  static constexpr uint64_t kMaxRequest = 65536;

  uint64_t reseedInterval = kMaxInterval;
  uint64_t maxRequest = kMaxRequest;

  // Index 5 or 6: exactly 8 bytes, least significant first, within the bound.
  int32_t Set(uint32_t index, const void* data, uint32_t length) {
    if (length != 8) return kBadLength;
    uint64_t value = 0;
    std::memcpy(&value, data, 8);
    const uint64_t bound = index == 5 ? kMaxInterval : kMaxRequest;
    if (value > bound) return kBadValue;
    (index == 5 ? reseedInterval : maxRequest) = value;
    return kOk;
  }

  // A reseed is due when the counter is 0 (never seeded, wrapped, or reset
  // after a fork) or has reached the interval.
  bool ReseedDue(uint32_t counter) const { return counter == 0 || counter >= reseedInterval; }
};

// The stored inputs of HMAC_DRBG and the GOST 34.310-95 generator:
// SetParam's indexes 3 (additional input) and 4 (nonce), of any length, 0
// included, and the limits at 5 and 6. Other indexes are refused with -8.
struct TDrbgInputs {
  THeldBytes addin;
  THeldBytes nonce;
  TDrbgLimits limits;

  int32_t Set(uint32_t index, const void* data, uint32_t length) {
    switch (index) {
      case 3:
        addin.Assign(data, length);
        return kOk;
      case 4:
        nonce.Assign(data, length);
        return kOk;
      case 5:
      case 6:
        return limits.Set(index, data, length);
      default:
        return kBadValue;
    }
  }
};

// Copies a value of at most `size` bytes into a field of `size` bytes; the
// rest of the field is zero.
inline void FillField(uint8_t* field, uint32_t size, const void* data, uint32_t length) {
  std::memset(field, 0, size);
  std::memcpy(field, data, length < size ? length : size);
}

}  // namespace cryptolib
