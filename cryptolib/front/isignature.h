// The signature value as callers see it: a pair of numbers moved to and from
// a byte string.
#pragma once

#include <cstdint>

namespace cryptolib {

// Slot order is part of the interface. The two flags are bytes of which only
// the value 1 selects the alternative: order 1 puts s first, byte order 1
// writes each half most significant byte first.
class ISignature {
 public:
  virtual int32_t Release() = 0;  // destroys the object, returns 0
  virtual int32_t SetEncoded(const uint8_t* data, uint32_t length, uint8_t order, uint8_t bigEndian) = 0;
  virtual int32_t GetEncoded(uint8_t* out, uint32_t* length, uint8_t order, uint8_t bigEndian) const = 0;
  virtual uint32_t GetEncodedSize() const = 0;

 protected:
  virtual ~ISignature() = default;
};

}  // namespace cryptolib
