// Public system-parameter object: domain parameters of a curve given as bytes
// by a caller and read back, by index, by the family factories that build
// their own curve objects from them.
#pragma once

#include <cstdint>

namespace cryptolib {

// Parameter indices. Byte strings are kept little-endian.
enum SystemParamIndex : uint32_t {
  kParamField = 0,       // prime, or the GF(2^m) polynomial (bit i in bit i%8 of byte i/8)
  kParamOrder = 1,       // order of the base point
  kParamBasePoint = 2,   // kind = point form (PointKind)
  kParamCofactor = 3,    // 32-bit number
  kParamA = 4,           // 32-bit number, or a byte string for the r1 families
  kParamB = 5,
  kParamExtra = 6,       // opaque bytes tagged with the kind they were set with
  kParamDegree = 7,      // m, k1, k2, k3 of the polynomial x^m + x^k1 + x^k2 + x^k3 + 1
  kParamK1 = 8,
  kParamK2 = 9,
  kParamK3 = 10,
  kParamFamily = 11,
};

// Kind of a byte string: 1 little-endian, any other value big-endian.
inline constexpr uint32_t kLittleEndian = 1;

// Base-point forms. 0-6 take big-endian coordinates, 7-13 the same forms
// little-endian (value + kPointLittleEndian).
enum PointKind : uint32_t {
  kPointXY = 0,          // X || Y in equal halves
  kPointPrefixXY = 1,    // prefix byte || X || Y
  kPointX = 2,           // X only (Y cleared)
  kPointPrefixX = 3,     // prefix byte || X (Y cleared)
  kPointSetX = 4,        // X only, Y kept
  kPointSetY = 5,        // Y only, X kept
  kPointEncoded = 6,     // chosen by the first byte: 2/3 prefix || X, 4 prefix || X || Y, else X || Y
  kPointLittleEndian = 7,
  kPointKindMax = 13,
};

class ICommonSystemParams {
 public:
  // Slot order is part of the interface.
  virtual uint32_t GetSize() = 0;
  virtual void SetOption(uint8_t option) = 0;
  virtual uint8_t GetOption() = 0;
  virtual void SetMode(uint32_t mode) = 0;
  virtual uint32_t GetMode() = 0;
  virtual uint32_t GetParamCount() = 0;
  virtual int32_t SetParam(uint32_t index, const void* bytes, uint32_t length, uint32_t kind) = 0;
  virtual int32_t ReservedSetter(uint32_t index, const void* bytes, uint32_t length, uint32_t kind) = 0;  // -1
  virtual int32_t ReservedGetter(uint32_t index, void* bytes) = 0;                                       // 0
  // -6 with *length set to the needed size when the buffer is too small.
  virtual int32_t GetParam(uint32_t index, void* buffer, uint32_t* length, uint32_t* kind) = 0;
  virtual int32_t Release() = 0;  // destroys the object, returns 0

 protected:
  ~ICommonSystemParams() = default;
};

}  // namespace cryptolib
