// The interfaces of the elliptic-curve key-agreement objects: the private
// side of one scheme (one private scalar, the agreement and its result) and
// one public point. The slot order is fixed; callers reach every scheme,
// curve family and size through it.
//
// Callers that name the slots otherwise map onto these: CreatePublicKey is
// NewPublicKey, GenerateKeyPair GeneratePrivateKey, GetPublicKey (of the
// private side) ComputePublicKey, ComputeSharedSecretOneKey Agree,
// ComputeSharedSecret2 Agree2, ComputeSharedSecret Agree2 with four keys and
// Agree with one, CreateEphemeralKey NewInstance, GetSharedSecret
// GetKeyMaterial (the shared secret value is type 0).
#pragma once

#include <cstdint>

namespace cryptolib {

class IKASPublicKey {
 public:
  virtual int32_t Release() = 0;
  // data: the point as x then y (tagged 0), or with a leading form byte 2, 3
  // or 4 (tagged 1). check 1 validates the point (curve, infinity, order).
  virtual int32_t SetPublicKey(const uint8_t* data, uint32_t length, uint8_t check, uint8_t tagged) = 0;
  // Forms: 0 x y, 1 the byte 4 then x y, 2 the curve's compressed x, 3 the
  // prefix byte then x.
  virtual int32_t GetPublicKey(uint8_t* out, uint32_t* length, uint32_t form) const = 0;
  virtual uint32_t GetAlgorithmCode() const = 0;
  // Twice the curve size: the bits of both coordinates.
  virtual uint32_t GetKeyBits() const = 0;
  virtual int32_t Clone(IKASPublicKey** out) const = 0;

 protected:
  virtual ~IKASPublicKey() = default;
};

class IKASPrivateKey {
 public:
  virtual int32_t Release() = 0;
  virtual int32_t SetPrivateKey(const uint8_t* key, uint32_t length, uint8_t check) = 0;
  virtual int32_t GetPrivateKey(uint8_t* out, uint32_t* length) const = 0;
  virtual uint32_t GetAlgorithmCode() const = 0;
  virtual int32_t GeneratePrivateKey() = 0;
  // An empty public-key object on the same parameters, for a peer's point.
  virtual int32_t NewPublicKey(IKASPublicKey** out) const = 0;
  // A public-key object holding the own public point.
  virtual int32_t ComputePublicKey(IKASPublicKey** out) const = 0;
  virtual uint32_t GetKeyBits() const = 0;
  virtual uint32_t GetParamCount() const = 0;
  virtual int32_t SetParam(uint32_t option, const uint8_t* value, uint32_t length, uint32_t flag) = 0;
  // The schemes with two own key pairs: the second own private key, its
  // public key, the peer's first and second public keys.
  virtual int32_t Agree2(const IKASPrivateKey* second, const IKASPublicKey* secondPublic,
                         const IKASPublicKey* peer1, const IKASPublicKey* peer2) = 0;
  // DH1: one peer public key.
  virtual int32_t Agree(const IKASPublicKey* peer) = 0;
  virtual int32_t GetKeyMaterial(uint32_t type, uint8_t* out, uint32_t* length) const = 0;
  // A new object of the same class without a key.
  virtual int32_t NewInstance(IKASPrivateKey** out) const = 0;
  virtual int32_t GetParam(uint32_t option, uint8_t* out, uint32_t* length, uint32_t flag) const = 0;
  virtual int32_t GenerateParam(uint32_t option) = 0;
  // A copy with the key, on the same parameters.
  virtual int32_t Clone(IKASPrivateKey** out) const = 0;

 protected:
  virtual ~IKASPrivateKey() = default;
};

}  // namespace cryptolib
