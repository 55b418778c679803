// The folder rfc8032: Ed25519 and Ed448 signatures (RFC 8032): the curves and
// points, parameter sets, the signer and verifier (TEdDSASigner, TEdDSAVerifier,
// this header) and their fast paths. Relies on ec/edwards, ec, hash (SHA-512,
// SHAKE256), rings, bignum, front and common.
//
// The EdDSA key objects of RFC 8032 at N = 255 (Ed25519, Ed25519ctx,
// Ed25519ph) and N = 448 (Ed448, Ed448ph).
//
// The signer holds the secret, its expansion (the clamped scalar s, reduced
// modulo L, and the prefix) and A = [s]B, which it always derives itself.
// The variant (parameter 1) and the context (parameter 2) choose the
// domain: Ed25519 0 Ed25519ctx (a context is required), 1 Ed25519ph, 2
// plain Ed25519; Ed448 0 Ed448, 1 Ed448ph. A new signer is in variant 0 with
// an empty context. A verifier made by a signer takes the signer's variant
// and context at that moment.
//
// Secret scalars go through the group's constant-time comb; the secret, the
// expansion, r and the hash state are wiped after use and on release.
#pragma once

#include <cstdint>
#include <memory>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/common/irng.h"
#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/status.h"
#include "cryptolib/front/ids_keys.h"
#include "cryptolib/rfc8032/eddsa_hash.h"
#include "cryptolib/rfc8032/rfc8032_system_params.h"

namespace cryptolib {

template <int N>
struct TEdDSASizes {
  static constexpr uint32_t kKeyBytes = N == 255 ? 32 : 57;  // secret, A and R
  static constexpr uint32_t kHashBytes = 2 * kKeyBytes;       // H of the secret
  static constexpr uint32_t kMaxSecret = N == 255 ? 64 : 120;  // longest SetPrivateKey input
  static constexpr uint32_t kMaxContext = 32;
  static constexpr uint32_t kPrehashBytes = 64;
  // The variants that put no domain prefix into H.
  static constexpr uint32_t kPlainVariant = N == 255 ? 2 : 0xFFFFFFFFu;
};

// The variant and context both key objects carry: what enters the hash before
// the message, and the message as hashed (the prehash variants hash it first).
template <int N>
class TEdDSADomain {
 public:
  using Sizes = TEdDSASizes<N>;
  uint32_t variant = 0;
  uint8_t context[Sizes::kMaxContext] = {};
  uint32_t contextLength = 0;

  // kBadValue for an unlisted variant or Ed25519ctx without a context.
  int32_t Check() const;
  bool Prehash() const { return variant == 1; }
  void Start(TEdDSAHash& hash) const {
    hash.StartWithDomain(variant != Sizes::kPlainVariant, static_cast<uint8_t>(Prehash() ? 1 : 0), context,
                         contextLength);
  }
  // M' of the message: for a prehash variant its 64-byte hash, written to
  // buffer, which message and length then name; otherwise unchanged.
  int32_t MessageToHash(TEdDSAHash& hash, uint8_t* buffer, const uint8_t*& message, uint32_t& length) const;
  int32_t SetVariant(const uint8_t* data, uint32_t length);
  int32_t SetContext(const uint8_t* data, uint32_t length);
  int32_t GetParam(uint32_t index, uint8_t* out, uint32_t* length) const;
};

template <int N>
class TEdDSAVerifier;

template <int N>
class TEdDSASigner final : public IDSPrivateKey, public TMemAligner<16> {
 public:
  using Params = IFpRFC8032EdCSystemParams<N, TBigNum<N>>;
  using Affine = typename Params::Affine;
  using Scalar = TBigNum<N>;
  using Sizes = TEdDSASizes<N>;

  TEdDSASigner(uint32_t code, IRNG* rng, std::shared_ptr<Params> params);
  ~TEdDSASigner() override;

  int32_t Release() override {
    delete this;
    return kOk;
  }
  // Up to kMaxSecret bytes; the first kKeyBytes are the secret.
  int32_t SetPrivateKey(const uint8_t* data, uint32_t length, uint8_t check, uint32_t reserved) override;
  int32_t GetPrivateKey(uint8_t* out, uint32_t* length, uint32_t reserved) const override;
  uint32_t GetAlgorithmCode() const override { return code_; }
  int32_t GenerateKeyPair() override;
  int32_t CreatePublicKey(IDSPublicKey** out) const override;
  // Computes A = [s]B, keeps its encoding and hands out a verifier holding
  // it; the signer can sign from then on.
  int32_t GetPublicKey(IDSPublicKey** out) const override;
  uint32_t GetKeyBits() const override { return N == 255 ? 255 : 456; }
  int32_t CreateSignature(ISignature** out) const override;
  int32_t CreatePreSignature(IPreSignature**) const override { return kOk; }
  int32_t PreSign(const IPreSignature*) override { return kOk; }
  IPreSignature* GetPreSignature() override { return nullptr; }
  int32_t Sign(const uint8_t* message, uint32_t length, ISignature* signature) override;
  // 0 the base point (form 0 or 1), 1 the variant, 2 the context, 3 A's
  // encoding without its high zero bytes (form 2).
  int32_t GetParam(uint32_t index, uint8_t* out, uint32_t* length, uint32_t form) const override;
  uint32_t GetParamCount() const override { return 4; }
  int32_t GenerateParam(uint32_t index) override;
  // 1 the variant, 2 the context; 0 (the base point) and 3 (the public key)
  // are never taken from outside: kNotSupported.
  int32_t SetParam(uint32_t index, const uint8_t* data, uint32_t length, uint32_t form) override;
  int32_t Clone(IDSPrivateKey** out) const override;

 private:
  // s and the prefix from H(secret); the status of the hash.
  int32_t Expand();
  void WipeKey();

  uint32_t code_;
  IRNG* rng_;
  std::shared_ptr<Params> params_;
  uint8_t secret_[Sizes::kKeyBytes] = {};
  Scalar s_;
  uint8_t prefix_[Sizes::kKeyBytes] = {};
  // A's encoding, written when the signer derives it (GetPublicKey is const
  // to callers, the derived key is part of the signer's state).
  mutable uint8_t publicKey_[Sizes::kKeyBytes] = {};
  mutable bool hasPublicKey_ = false;
  bool hasKey_ = false;
  TEdDSADomain<N> domain_;
  mutable TEdDSAHash hash_{N};
};

template <int N>
class TEdDSAVerifier final : public IDSPublicKey, public TMemAligner<16> {
 public:
  using Params = IFpRFC8032EdCSystemParams<N, TBigNum<N>>;
  using Affine = typename Params::Affine;
  using Scalar = TBigNum<N>;
  using Sizes = TEdDSASizes<N>;

  TEdDSAVerifier(uint32_t code, std::shared_ptr<Params> params, const TEdDSADomain<N>& domain)
      : code_(code), params_(std::move(params)), domain_(domain) {}

  int32_t Release() override {
    delete this;
    return kOk;
  }
  // The RFC 8032 encoding of A (kKeyBytes), or x y (tagged 0, or 4 x y
  // tagged 1; the point must lie on the curve), or 2 / 3 y (the parity of x).
  // validate 1 also requires the order L (kPublicKeyRejected).
  int32_t SetPublicKey(const uint8_t* data, uint32_t length, uint8_t validate, uint8_t tagged) override;
  // Forms: 0 x y, 1 4 x y, 2 the RFC 8032 encoding, 3 a zero byte and the
  // encoding.
  int32_t GetPublicKey(uint8_t* out, uint32_t* length, uint32_t form) const override;
  uint32_t GetAlgorithmCode() const override { return code_; }
  uint32_t GetSignatureBits() const override { return N == 255 ? 510 : 896; }
  int32_t CreateSignature(ISignature** out) const override;
  uint32_t GetParamCount() const override { return 4; }
  // 0 valid; kCheckFailed not; kBadLength S outside [1, L - 1];
  // kPointRejected R is no point; kBadValue variant or context unusable.
  int32_t Verify(const uint8_t* message, uint32_t length, const ISignature* signature) const override;
  int32_t Clone(IDSPublicKey** out) const override;
  // 1 the variant, 2 the context.
  int32_t GetParam(uint32_t index, uint8_t* out, uint32_t* length, uint32_t form) const override {
    return domain_.GetParam(index, out, length);
  }

  // A derived by a signer from its own key.
  void SetDerivedKey(const Affine& a, const uint8_t* encoding);

 private:
  int32_t Accept(const Affine& a, uint8_t validate);

  uint32_t code_;
  std::shared_ptr<Params> params_;
  Affine a_;
  uint8_t encoding_[Sizes::kKeyBytes] = {};
  bool hasKey_ = false;
  TEdDSADomain<N> domain_;
  mutable TEdDSAHash hash_{N};
};

}  // namespace cryptolib
