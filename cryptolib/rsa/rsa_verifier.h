// The RSA verifiers of IEEE 1363: IFVP-RSA1 (t = s^e mod n) and IFVP-RSA2
// (t, or n - t, whichever is 12 mod 16), each compared with the message
// representative the caller formed. The public key is an RSA public key
// body, which checks and holds (n, e); the key block is n | e, two halves of
// equal length, little-endian.
#pragma once

#include <cstdint>

#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/status.h"
#include "cryptolib/front/ids_keys.h"
#include "cryptolib/rsa/if_signature.h"
#include "cryptolib/rsa/rsa_encryptor.h"
#include "cryptolib/rsa/rsa_numbers.h"

namespace cryptolib {

// The residue mod 16 of an IFSP-RSA2 / IFVP-RSA2 representative.
inline constexpr uint32_t kRSA2Residue = 12;

// A signature argument as the value of size N (Value: TIFSignature<N>,
// const or not): -14 null, -6 another class or size.
template <class Value, class Signature>
int32_t AsIFSignature(Signature* signature, Value** value) {
  if (signature == nullptr) return kNullPointer;
  *value = dynamic_cast<Value*>(signature);
  return *value != nullptr ? kOk : kBadLength;
}

template <int N, template <int> class T, int Scheme>
class TRSAVerifier final : public IDSPublicKey, public TMemAligner<16> {
 public:
  static constexpr uint32_t kBytes = N / 8;
  using Body = TRSAEncryptor<N, T>;
  using TN = T<N>;

  // Takes over the public key body, which holds the parameters reference.
  TRSAVerifier(uint32_t code, Body* body) : algorithmCode_(code), body_(body) {}

  int32_t Release() override {
    delete this;
    return kOk;
  }

  // n must be odd and above 1, e odd, at least 3 and one word (-6); a
  // refused block changes nothing.
  int32_t SetPublicKey(const uint8_t* data, uint32_t length, uint8_t, uint8_t) override {
    return body_->SetPublicKey(data, length, 0, 0);
  }
  int32_t GetPublicKey(uint8_t* out, uint32_t* length, uint32_t) const override {
    return body_->GetPublicKey(out, length, 0);
  }
  uint32_t GetAlgorithmCode() const override { return algorithmCode_; }
  uint32_t GetSignatureBits() const override { return N; }
  int32_t CreateSignature(ISignature** out) const override {
    if (out == nullptr) return kNullPointer;
    *out = new TIFSignature<N>();
    return *out != nullptr ? kOk : kNotCreated;
  }
  // The auxiliary value: RSA has none.
  uint32_t GetParamCount() const override { return 0; }

  int32_t Verify(const uint8_t* representative, uint32_t length, const ISignature* signature) const override;

  int32_t Clone(IDSPublicKey** out) const override {
    if (out == nullptr) return kNullPointer;
    *out = nullptr;
    IEPublicKey* copy = nullptr;
    const int32_t status = body_->Clone(&copy);
    if (status != kOk) return status;
    *out = Wrap(algorithmCode_, static_cast<Body*>(copy));
    return *out != nullptr ? kOk : kNotCreated;
  }

  // The verifiers take no parameters.
  int32_t GetParam(uint32_t, uint8_t*, uint32_t*, uint32_t) const override { return kNotSupported; }

  // A verifier over a body, or null (the body released) when memory is short.
  static IDSPublicKey* Wrap(uint32_t code, Body* body) {
    auto* verifier = new TRSAVerifier(code, body);
    if (verifier == nullptr) body->Release();
    return verifier;
  }

 private:
  ~TRSAVerifier() override { body_->Release(); }

  uint32_t algorithmCode_;
  Body* body_;
};

template <int N, template <int> class T, int Scheme>
int32_t TRSAVerifier<N, T, Scheme>::Verify(const uint8_t* representative, uint32_t length,
                                           const ISignature* signature) const {
  if (representative == nullptr) return kNullPointer;
  if (!body_->HasKey()) return kMissingKey;
  if (length > kBytes) return kBadLength;
  const TIFSignature<N>* value = nullptr;
  const int32_t cast = AsIFSignature(signature, &value);
  if (cast != kOk) return cast;
  const TBigReg<N>& n = body_->Modulus();
  // IFVP: s in [1, n - 1], f in [0, n - 1].
  if (TopBitOfReg(value->value) < 0 || TopBitOfReg(value->value) >= N ||
      TBigNum<N>::Compare(value->value, n) >= 0) {
    return kBadLength;
  }
  alignas(16) TN f;
  LoadBytes(f, representative, length);
  if (TBigNum<N>::Compare(f, n) >= 0) return kInputOutOfRange;
  alignas(16) TN t;
  ClearReg(t);
  body_->PowPublic(WordsAs<TN>(value->value), t);
  if (Scheme == 2 && (t.w[0] & 15u) != kRSA2Residue) {
    alignas(16) TN rest;
    ClearReg(rest);
    TBigNum<N>::Sub(rest, n, t);
    t = rest;
    if ((t.w[0] & 15u) != kRSA2Residue) return kCheckFailed;
  }
  return TBigNum<N>::Compare(t, f) == 0 ? kOk : kCheckFailed;
}

template <int N, template <int> class T>
using TRSA1Verifier = TRSAVerifier<N, T, 1>;
template <int N, template <int> class T>
using TRSA2Verifier = TRSAVerifier<N, T, 2>;

}  // namespace cryptolib
