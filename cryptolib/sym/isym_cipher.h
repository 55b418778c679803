// The folder sym: the interface every symmetric object implements (ISymCipher,
// this header), below the cipher folders: aes, des, gost28147, kalyna, strumok,
// chacha20, the generic modes (modes) and the factory above them all (factory).
// Relies on nothing.
//
// The interface of every symmetric object the library hands out: block
// ciphers in their modes, MAC uses of them, key wraps and stream ciphers.
#pragma once

#include <cstdint>

namespace cryptolib {

// Callers address the operations by position: keep the order.
class ISymCipher {
 public:
  virtual int32_t Release() = 0;
  virtual uint32_t GetAlgorithmCode() = 0;
  virtual uint32_t GetParamCount() = 0;
  virtual int32_t SetParam(uint32_t index, const void* data, uint32_t size, uint32_t format) = 0;
  virtual int32_t GetParam(uint32_t index, void* buffer, uint32_t* size, uint32_t* format) = 0;
  virtual uint32_t GetAlgorithmFamily() = 0;
  virtual uint32_t GetBlockSize() = 0;
  virtual uint32_t GetIVSize() = 0;
  virtual uint32_t GetKeySize() = 0;
  virtual void GetKeySizeRange(uint32_t* minBits, uint32_t* maxBits, uint32_t* stepBits) = 0;
  virtual int32_t SetKey(const void* key, uint32_t bits, uint32_t direction) = 0;
  // Diagnostics only: hands the stored key back to the caller.
  virtual int32_t GetKey(void* buffer, uint32_t* bits) = 0;
  virtual uint32_t IsEncrypting() = 0;
  virtual int32_t SetIV(const void* iv, uint32_t length) = 0;
  virtual int32_t GetIV(void* buffer, uint32_t* length) = 0;
  virtual uint32_t IsIVSet() = 0;
  virtual int32_t ProcessBlocks(void* out, const void* in, uint32_t count) = 0;
  virtual int32_t Final(void* out, uint32_t* outLength, const void* in, uint32_t length,
                        uint32_t lastBits, uint32_t padType) = 0;
  virtual int32_t RemovePadding(uint32_t* outLength, uint32_t* lastBits, void* data, uint32_t length,
                                uint32_t padType) = 0;
  virtual bool QueryModeTraitA() = 0;
  virtual bool QueryModeTraitB() = 0;
  virtual int32_t Reserved(uint32_t) = 0;

 protected:
  ~ISymCipher() = default;
};

// Symmetric algorithm codes: category (byte 3), mode (byte 2), cipher (byte 0).
namespace symcode {
constexpr uint32_t kCategoryCipher = 1;
constexpr uint32_t kCategoryMac = 12;

constexpr uint32_t kModeEcb = 1;
constexpr uint32_t kModeOfb = 2;
constexpr uint32_t kModeCfb = 3;
constexpr uint32_t kModeCbc = 4;
constexpr uint32_t kModeCtr = 5;
constexpr uint32_t kModeXts = 6;
constexpr uint32_t kModeGcm = 10;
constexpr uint32_t kModeCcm = 11;
constexpr uint32_t kModeKeyWrap = 13;
constexpr uint32_t kModeKeyWrapPadded = 14;
constexpr uint32_t kModeChaCha20 = 28;
constexpr uint32_t kModeChaCha20Poly1305 = 41;

constexpr uint32_t kDes = 1;
constexpr uint32_t kTripleDes = 2;
constexpr uint32_t kGost28147 = 3;
constexpr uint32_t kAes128 = 4;
constexpr uint32_t kAes192 = 5;
constexpr uint32_t kAes256 = 6;
constexpr uint32_t kKalyna128_128 = 7;
constexpr uint32_t kKalyna512_512 = 11;
constexpr uint32_t kStrumok256 = 12;
constexpr uint32_t kStrumok512 = 13;
constexpr uint32_t kRc2 = 14;
constexpr uint32_t kChaCha20 = 15;

constexpr uint32_t Make(uint32_t category, uint32_t mode, uint32_t cipher) {
  return (category << 24) | (mode << 16) | cipher;
}
}  // namespace symcode

}  // namespace cryptolib
