// The public random-generator interface through which the library's families
// draw keys, nonces and random elements.
#pragma once

#include <cstdint>

namespace cryptolib {

class IRNG {
 public:
  // Slot order is part of the interface.
  virtual int32_t Instantiate(const void* data, uint32_t length) = 0;
  virtual int32_t CheckInstantiated() = 0;       // 0 when ready, -16 otherwise
  virtual void Release() = 0;                    // destroys the object
  virtual uint32_t RandomBit() = 0;
  virtual uint32_t RandomByte() = 0;
  virtual int32_t GenerateRandom(void* out, uint32_t length) = 0;  // status
  virtual uint32_t GetAlgorithmCode() = 0;
  virtual uint32_t GetStrength() = 0;
  virtual uint32_t GetVersion() = 0;
  virtual int32_t SetParam(uint32_t id, const void* data, uint32_t length, uint32_t form) = 0;

 protected:
  ~IRNG() = default;
};

}  // namespace cryptolib
