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
  virtual int32_t Release() = 0;                 // destroys the object, returns 0
  virtual bool GenerateBit() = 0;                // false also when no bit can be had
  virtual uint8_t GenerateByte() = 0;            // 0 also when no byte can be had
  virtual int32_t GenerateRandom(void* out, uint32_t length) = 0;  // status
  virtual uint32_t GetAlgorithmCode() = 0;
  virtual uint32_t GetStrength() = 0;
  virtual uint32_t GetParamCount() = 0;          // parameter indexes SetParam takes
  virtual int32_t SetParam(uint32_t index, const void* data, uint32_t length, uint32_t form) = 0;

 protected:
  ~IRNG() = default;
};

}  // namespace cryptolib
