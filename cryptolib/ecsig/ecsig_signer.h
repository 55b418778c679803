// The folder ecsig: the ECDSA and EC-GDSA signatures of the international curves:
// the signer (TECSigner, this header) and verifier (TECVerifier), the hashing of
// the message into the order and their factory steps. Relies on ecparams, ec, rings, bignum,
// front and common.
//
// The private-key object of the elliptic-curve signatures ECDSA (FIPS 186-3,
// ANSI X9.62) and EC-GDSA (BSI TR-03111), of size N over the parameter
// interface P (coordinates of type E): the private scalar d, the public key
// it derives and the signature (r, s) of a hash value, r = x(k*G) mod n and
//   ECDSA:   Q = d*G,    s = k^-1 (e + r*d) mod n;
//   EC-GDSA: Q = d^-1*G, s = (k*r - e) * d mod n.
//
// Secrets are handled in constant time: k*G goes through the group's secret
// multiplication, every inverse of a secret through the constant-time
// inversion, and no branch depends on d or k except the rejection of a draw
// outside [1, n - 1]. Every draw checks the generator's status; d is wiped
// on release, k, k^-1, e and the intermediates when a signature is done.
// One signer is used by one thread at a time; the parameter object is
// shared.
#pragma once

#include <cstdint>
#include <memory>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/common/irng.h"
#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/status.h"
#include "cryptolib/front/ids_keys.h"

namespace cryptolib {

enum class EcScheme { kEcdsa, kEcgdsa };

template <int N, class E, class P, EcScheme S>
class TECSigner final : public IDSPrivateKey, public TMemAligner<16> {
 public:
  using Params = P;
  using Affine = typename P::Affine;
  using Scalar = TBigNum<N>;
  static constexpr uint32_t L = Scalar::kBytes;
  // Draws of a key or a nonce outside [1, n - 1] before the generator is
  // given up on: each is refused with probability below 1/2.
  static constexpr int kDraws = 64;

  // rng may be null (then nothing random can be done); the caller keeps it
  // alive as long as the signer.
  TECSigner(uint32_t code, IRNG* rng, std::shared_ptr<P> params);
  ~TECSigner() override;

  int32_t Release() override {
    delete this;
    return kOk;
  }
  // check = 1 accepts only 1 <= d <= n - 1 (kPrivateKeyOutOfRange, the key
  // then absent and wiped).
  int32_t SetPrivateKey(const uint8_t* data, uint32_t length, uint8_t check, uint32_t reserved) override;
  int32_t GetPrivateKey(uint8_t* out, uint32_t* length, uint32_t reserved) const override;
  uint32_t GetAlgorithmCode() const override { return code_; }
  int32_t GenerateKeyPair() override;
  int32_t CreatePublicKey(IDSPublicKey** out) const override;
  int32_t GetPublicKey(IDSPublicKey** out) const override;
  uint32_t GetKeyBits() const override { return N; }
  int32_t CreateSignature(ISignature** out) const override;
  // No pre-signatures in these schemes: nothing is created.
  int32_t CreatePreSignature(IPreSignature**) const override { return kOk; }
  int32_t PreSign(const IPreSignature*) override;
  IPreSignature* GetPreSignature() override { return nullptr; }
  int32_t Sign(const uint8_t* hash, uint32_t hashLength, ISignature* signature) override;
  // Parameter 0: the base point, form 0 (x y) or 1 (4 x y).
  int32_t GetParam(uint32_t index, uint8_t* out, uint32_t* length, uint32_t form) const override;
  uint32_t GetParamCount() const override { return 1; }
  int32_t GenerateParam(uint32_t index) override;
  // ECDSA: a new base point, validated; the shared parameter object
  // rebuilds its group over it. EC-GDSA: not offered (kNotSupported).
  int32_t SetParam(uint32_t index, const uint8_t* data, uint32_t length, uint32_t form) override;
  int32_t Clone(IDSPrivateKey** out) const override;

 private:
  // k uniform in [1, n - 1]: L bytes of the generator, the bits at bitlen(n)
  // and above cleared, drawn again while outside the range.
  int32_t DrawInRange(Scalar& k) const;

  uint32_t code_;
  Scalar d_;  // double length: a load takes up to Lmax bytes
  IRNG* rng_;
  bool hasKey_ = false;
  std::shared_ptr<P> params_;
};

template <int N, class E, class P>
using TECDSASigner = TECSigner<N, E, P, EcScheme::kEcdsa>;
template <int N, class E, class P>
using TECGDSASigner = TECSigner<N, E, P, EcScheme::kEcgdsa>;

}  // namespace cryptolib
