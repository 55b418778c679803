// The RSA signers of IEEE 1363: IFSP-RSA1 (s = f^d mod n) and IFSP-RSA2
// (t = f^d mod n, s = min(t, n - t), for representatives f ≡ 12 mod 16).
//
// The key is an RSA private key body: it loads, checks, exports and
// generates keys in the same formats as the decryption key, holds the public
// exponent as parameter 0 and computes f^d mod n in constant time. Both
// schemes refuse a representative f >= n (IFSP's range) with -20.
#pragma once

#include <cstdint>
#include <memory>

#include "cryptolib/common/irng.h"
#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"
#include "cryptolib/front/ids_keys.h"
#include "cryptolib/rsa/if_signature.h"
#include "cryptolib/rsa/if_system_params.h"
#include "cryptolib/rsa/rsa_decryptor.h"
#include "cryptolib/rsa/rsa_verifier.h"

namespace cryptolib {

template <int N, template <int> class T, int Scheme>
class TRSASigner final : public IDSPrivateKey, public TMemAligner<16> {
 public:
  static constexpr uint32_t kBytes = N / 8;
  using Body = TRSADecryptor<N, T>;
  using Verifier = TRSAVerifier<N, T, Scheme>;
  using TN = T<N>;
  // What SetParam answers for an exponent it does not offer.
  static constexpr int32_t kExponentRefused = Scheme == 1 ? kBadValue : kInputOutOfRange;

  // Takes over the private key body, which holds rng and the parameters.
  TRSASigner(uint32_t code, Body* body) : algorithmCode_(code), body_(body) {}

  int32_t Release() override {
    delete this;
    return kOk;
  }

  // Formats 0 (n | d) and 1 (n | e | d | p | q | dP | dQ | qInv); check 1
  // tests e·d ≡ 1 mod λ, e·dP and e·dQ. A refused key changes nothing.
  int32_t SetPrivateKey(const uint8_t* data, uint32_t length, uint8_t check, uint32_t format) override {
    return body_->SetPrivateKey(data, length, check, format);
  }
  // *length is the capacity on entry; a null out asks for the size (-14).
  int32_t GetPrivateKey(uint8_t* out, uint32_t* length, uint32_t format) const override {
    return body_->GetPrivateKey(out, length, format);
  }
  uint32_t GetAlgorithmCode() const override { return algorithmCode_; }
  int32_t GenerateKeyPair() override { return body_->GenerateKeyPair(); }

  int32_t CreatePublicKey(IDSPublicKey** out) const override {
    if (out == nullptr) return kNullPointer;
    *out = nullptr;
    IEPublicKey* key = nullptr;
    const int32_t status = body_->CreatePublicKey(&key);
    return status != kOk ? status : WrapVerifier(key, out);
  }

  // A verifier loaded with (n, e); -27 while the exponent is unknown (after
  // a load in format 0, until SetParam names it).
  int32_t GetPublicKey(IDSPublicKey** out) const override {
    if (out == nullptr) return kNullPointer;
    *out = nullptr;
    IEPublicKey* key = nullptr;
    const int32_t status = body_->GetPublicKey(&key);
    if (status != kOk) {
      ReleaseKey(key);
      return status;
    }
    return WrapVerifier(key, out);
  }

  uint32_t GetKeyBits() const override { return N; }
  int32_t CreateSignature(ISignature** out) const override {
    if (out == nullptr) return kNullPointer;
    *out = new TIFSignature<N>();
    return *out != nullptr ? kOk : kNotCreated;
  }

  // RSA keeps no pre-signature.
  int32_t CreatePreSignature(IPreSignature**) const override { return kOk; }
  int32_t PreSign(const IPreSignature*) override { return kOk; }
  IPreSignature* GetPreSignature() override { return nullptr; }

  int32_t Sign(const uint8_t* representative, uint32_t length, ISignature* signature) override;

  // Parameter 0, the public exponent, as a 32-bit word (0: none known).
  int32_t GetParam(uint32_t index, uint8_t* out, uint32_t* length, uint32_t form) const override {
    return body_->GetParam(index, out, length, form);
  }
  uint32_t GetParamCount() const override { return 1; }
  int32_t GenerateParam(uint32_t index) override { return body_->GenerateParam(index); }
  // 0 (a random exponent at generation) or 3, 5, 17, 31, 47, 257, 65537.
  int32_t SetParam(uint32_t index, const uint8_t* data, uint32_t length, uint32_t form) override {
    const int32_t status = body_->SetParam(index, data, length, form);
    return status == kBadValue ? kExponentRefused : status;
  }

  int32_t Clone(IDSPrivateKey** out) const override {
    if (out == nullptr) return kNullPointer;
    *out = nullptr;
    IEPrivateKey* copy = nullptr;
    const int32_t status = body_->Clone(&copy);
    if (status != kOk) return status;
    *out = Wrap(algorithmCode_, static_cast<Body*>(copy));
    return *out != nullptr ? kOk : kNotCreated;
  }

  // A signer over a body, or null (the body released) when memory is short.
  static IDSPrivateKey* Wrap(uint32_t code, Body* body) {
    auto* signer = new TRSASigner(code, body);
    if (signer == nullptr) body->Release();
    return signer;
  }

 private:
  ~TRSASigner() override { body_->Release(); }

  int32_t WrapVerifier(IEPublicKey* key, IDSPublicKey** out) const {
    *out = Verifier::Wrap(algorithmCode_, static_cast<typename Verifier::Body*>(key));
    return *out != nullptr ? kOk : kNotCreated;
  }

  uint32_t algorithmCode_;
  Body* body_;
};

template <int N, template <int> class T, int Scheme>
int32_t TRSASigner<N, T, Scheme>::Sign(const uint8_t* representative, uint32_t length, ISignature* signature) {
  if (representative == nullptr) return kNullPointer;
  if (!body_->HasKey()) return kMissingKey;
  if (length > kBytes) return kBadLength;
  TIFSignature<N>* value = nullptr;
  const int32_t cast = AsIFSignature(signature, &value);
  if (cast != kOk) return cast;
  alignas(16) TN f;
  LoadBytes(f, representative, length);
  const TBigReg<N>& n = body_->Modulus();
  const bool inRange = TBigNum<N>::Compare(f, n) < 0 && (Scheme == 1 || (f.w[0] & 15u) == kRSA2Residue);
  if (!inRange) {
    SecureWipe(&f, sizeof f);
    return kInputOutOfRange;
  }
  alignas(16) TN t;
  ClearReg(t);
  // A result that fails the fault check is not released.
  if (!body_->PowPrivate(f, t)) {
    SecureWipe(&f, sizeof f);
    return kResultNotAvailable;
  }
  if (Scheme == 2) {
    alignas(16) TN rest;
    ClearReg(rest);
    TBigNum<N>::Sub(rest, n, t);
    if (TBigNum<N>::Compare(t, rest) > 0) t = rest;
  }
  ClearReg(value->value);
  std::memcpy(value->value.w, t.w, sizeof(uint32_t) * TBigNum<N>::kWords);
  SecureWipe(&f, sizeof f);
  return kOk;
}

template <int N, template <int> class T>
using TRSA1Signer = TRSASigner<N, T, 1>;
template <int N, template <int> class T>
using TRSA2Signer = TRSASigner<N, T, 2>;

// A new signer without a key over a new parameters object; null when memory
// is short.
template <int N, template <int> class T, int Scheme>
IDSPrivateKey* CreateRSASigner(uint32_t code, IRNG* rng, std::shared_ptr<TIFSystemParams<N>> params) {
  auto* body = new TRSADecryptor<N, T>(code, rng, std::move(params));
  if (body == nullptr) return nullptr;
  return TRSASigner<N, T, Scheme>::Wrap(code, body);
}

template <int N, template <int> class T>
IDSPrivateKey* CreateRSA1Signer(uint32_t code, IRNG* rng, std::shared_ptr<TIFSystemParams<N>> params) {
  return CreateRSASigner<N, T, 1>(code, rng, std::move(params));
}
template <int N, template <int> class T>
IDSPrivateKey* CreateRSA2Signer(uint32_t code, IRNG* rng, std::shared_ptr<TIFSystemParams<N>> params) {
  return CreateRSASigner<N, T, 2>(code, rng, std::move(params));
}

}  // namespace cryptolib
