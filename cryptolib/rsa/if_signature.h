// The RSA signature value: one number s, exported as exactly N/8 bytes,
// least significant first unless the byte-order flag is 1 (most significant
// first). The order flag of the shared interface means nothing here.
//
// The register has room for a double-length value, so a loaded string of up
// to N/4 bytes is kept whole; the verifiers compare s with the modulus.
#pragma once

#include <algorithm>
#include <cstdint>

#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/status.h"
#include "cryptolib/front/isignature.h"
#include "cryptolib/rsa/rsa_numbers.h"

namespace cryptolib {

template <int N>
class TIFSignature final : public ISignature, public TMemAligner<16> {
 public:
  static constexpr uint32_t kBytes = N / 8;
  static constexpr uint32_t kMaxLoadBytes = N / 4;

  TBigReg<N> value;

  TIFSignature() { ClearReg(value); }

  int32_t Release() override {
    delete this;
    return kOk;
  }

  // -14 null data; -6 more than N/4 bytes (nothing changes).
  int32_t SetEncoded(const uint8_t* data, uint32_t length, uint8_t, uint8_t bigEndian) override {
    if (data == nullptr) return kNullPointer;
    if (length > kMaxLoadBytes) return kBadLength;
    uint8_t bytes[kMaxLoadBytes];
    if (bigEndian == 1) {
      std::reverse_copy(data, data + length, bytes);
    } else {
      std::copy(data, data + length, bytes);
    }
    LoadBytes(value, bytes, length);
    return kOk;
  }

  // -14 null length; -6 with *length = N/8 for a missing or short output.
  int32_t GetEncoded(uint8_t* out, uint32_t* length, uint8_t, uint8_t bigEndian) const override {
    if (length == nullptr) return kNullPointer;
    const bool fits = out != nullptr && *length >= kBytes;
    *length = kBytes;
    if (!fits) return kBadLength;
    StoreBytes(value, out, kBytes);
    if (bigEndian == 1) std::reverse(out, out + kBytes);
    return kOk;
  }

  uint32_t GetEncodedSize() const override { return kBytes; }

 private:
  ~TIFSignature() override = default;
};

}  // namespace cryptolib
