// The interfaces of asymmetric-encryption keys: a private key that decrypts,
// generates key pairs and hands out public keys, and a public key that
// encrypts. Every number crossing them is a little-endian byte string.
// The slot order is part of the interface.
#pragma once

#include <cstdint>

namespace cryptolib {

class IEPublicKey {
 public:
  // Destroys the object (null-safe through ReleaseKey); returns 0.
  virtual int32_t Release() = 0;
  // n and e as two equal halves of data; check and form are unused by RSA.
  virtual int32_t SetPublicKey(const uint8_t* data, uint32_t length, uint32_t check, uint32_t form) = 0;
  // *outLength is the capacity on entry; a null out asks for the size (-14).
  virtual int32_t GetPublicKey(uint8_t* out, uint32_t* outLength, uint32_t form) = 0;
  virtual uint32_t GetFlags() = 0;
  virtual int32_t GetKeyBits() = 0;
  virtual int32_t Encrypt(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t* outputLength) = 0;
  virtual int32_t Clone(IEPublicKey** out) = 0;

 protected:
  virtual ~IEPublicKey() = default;
};

class IEPrivateKey {
 public:
  virtual int32_t Release() = 0;
  virtual int32_t SetPrivateKey(const uint8_t* data, uint32_t length, uint32_t check, uint32_t format) = 0;
  // *outLength is the capacity on entry; a null out asks for the size (-14).
  virtual int32_t GetPrivateKey(uint8_t* out, uint32_t* outLength, uint32_t format) = 0;
  virtual uint32_t GetFlags() = 0;
  virtual int32_t GenerateKeyPair() = 0;
  virtual int32_t CreatePublicKey(IEPublicKey** out) = 0;
  virtual int32_t GetPublicKey(IEPublicKey** out) = 0;
  virtual int32_t GetKeyBits() = 0;
  virtual int32_t Decrypt(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t* outputLength) = 0;
  virtual int32_t GetParam(uint32_t index, void* out, uint32_t* outLength, uint32_t form) = 0;
  virtual uint32_t GetParamCount() = 0;
  virtual int32_t GenerateParam(uint32_t index) = 0;
  virtual int32_t SetParam(uint32_t index, const void* value, uint32_t length, uint32_t form) = 0;
  virtual int32_t Clone(IEPrivateKey** out) = 0;

 protected:
  virtual ~IEPrivateKey() = default;
};

// Release through a possibly null pointer: 0 in both cases.
template <class Key>
int32_t ReleaseKey(Key* key) {
  return key == nullptr ? 0 : key->Release();
}

}  // namespace cryptolib
