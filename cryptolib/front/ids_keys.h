// The key objects of the signature schemes: the private side (signer), the
// public side (verifier) and the pre-signature a signer can prepare ahead of
// the message. Each is released through its first slot; slot orders are part
// of the interfaces.
#pragma once

#include <cstdint>

#include "cryptolib/front/isignature.h"

namespace cryptolib {

class IPreSignature {
 public:
  virtual int32_t Release() = 0;
  virtual int32_t SetValue(const uint8_t* data, uint32_t length) = 0;
  virtual int32_t GetValue(uint8_t* out, uint32_t* length) const = 0;
  virtual uint32_t GetComponentCount() const = 0;
  virtual int32_t GetComponent(uint32_t index, uint8_t* out, uint32_t* length, uint32_t reserved) const = 0;
  virtual int32_t SetComponent(uint32_t index, const uint8_t* data, uint32_t length, uint32_t reserved) = 0;
  // Copies another pre-signature of the same class and size; kBadValue for
  // any other object.
  virtual int32_t Assign(const IPreSignature& other) = 0;

 protected:
  virtual ~IPreSignature() = default;
};

class IDSPublicKey {
 public:
  virtual int32_t Release() = 0;
  virtual int32_t SetPublicKey(const uint8_t* data, uint32_t length, uint8_t validate, uint8_t tagged) = 0;
  virtual int32_t GetPublicKey(uint8_t* out, uint32_t* length, uint32_t form) const = 0;
  virtual uint32_t GetAlgorithmCode() const = 0;
  virtual uint32_t GetSignatureBits() const = 0;
  virtual int32_t CreateSignature(ISignature** out) const = 0;
  virtual uint32_t GetParamCount() const = 0;
  // 0 when the signature is valid, kCheckFailed when it is not.
  virtual int32_t Verify(const uint8_t* hash, uint32_t hashLength, const ISignature* signature) const = 0;
  virtual int32_t Clone(IDSPublicKey** out) const = 0;
  virtual int32_t GetParam(uint32_t index, uint8_t* out, uint32_t* length, uint32_t form) const = 0;

 protected:
  virtual ~IDSPublicKey() = default;
};

class IDSPrivateKey {
 public:
  virtual int32_t Release() = 0;
  virtual int32_t SetPrivateKey(const uint8_t* data, uint32_t length, uint8_t check, uint32_t reserved) = 0;
  virtual int32_t GetPrivateKey(uint8_t* out, uint32_t* length, uint32_t reserved) const = 0;
  virtual uint32_t GetAlgorithmCode() const = 0;
  virtual int32_t GenerateKeyPair() = 0;
  virtual int32_t CreatePublicKey(IDSPublicKey** out) const = 0;
  virtual int32_t GetPublicKey(IDSPublicKey** out) const = 0;
  virtual uint32_t GetKeyBits() const = 0;
  virtual int32_t CreateSignature(ISignature** out) const = 0;
  virtual int32_t CreatePreSignature(IPreSignature** out) const = 0;
  // Takes the given pre-signature, or prepares one when given none.
  virtual int32_t PreSign(const IPreSignature* preSignature) = 0;
  // The signer's own pre-signature, owned by the signer.
  virtual IPreSignature* GetPreSignature() = 0;
  virtual int32_t Sign(const uint8_t* hash, uint32_t hashLength, ISignature* signature) = 0;
  virtual int32_t GetParam(uint32_t index, uint8_t* out, uint32_t* length, uint32_t form) const = 0;
  virtual uint32_t GetParamCount() const = 0;
  virtual int32_t GenerateParam(uint32_t index) = 0;
  virtual int32_t SetParam(uint32_t index, const uint8_t* data, uint32_t length, uint32_t form) = 0;
  virtual int32_t Clone(IDSPrivateKey** out) const = 0;

 protected:
  virtual ~IDSPrivateKey() = default;
};

}  // namespace cryptolib
